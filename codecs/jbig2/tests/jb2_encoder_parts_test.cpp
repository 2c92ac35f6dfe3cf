// The parts of the encoder one by one: the Huffman encoder and bit writer, the MMR encoder,
// connected components, match scores, aggregation and the refusals of the Huffman coders.
#include "jb2_encode_driver.h"
#include "jb2_encoder.h"
#include "jb2_internal_testutil.h"

#include <gtest/gtest.h>

#include <random>

using jb2test::Alloc;
using jb2test::Free;
using jb2test::Mem;

namespace {

// A write target that takes at most `limit` bytes of each call.
struct Sink {
    // Holds the stream by absolute offset, so a writer that starts at offset 3 leaves three zero
    // bytes in front.
    std::string bytes;
    uint64_t limit = ~0ull;
    uint64_t calls = 0;
};

// Returns the count it really took; a result below n is how a test plays a full disk to the
// writer. With limit 1000, a call with n = 1024 stores 1000 bytes and answers 1000.
uint64_t SinkWrite(const unsigned char* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<Sink*>(p);
    ++s->calls;
    uint64_t const take = n < s->limit ? n : s->limit;
    // Grow only. A write that lands inside bytes already stored must not cut off what follows it,
    // and resize fills a gap with zero bytes.
    if (s->bytes.size() < off + take)
        s->bytes.resize(off + take);
    std::memcpy(&s->bytes[off], d, take);
    return take;
}

// Hands out w to the encoders under test. The write data keeps the address of sink, so a Writer
// must stay where it was built, and an encoder that was given w has to be deleted before the
// Writer goes out of scope.
struct Writer {
    Mem mem;
    Sink sink;
    JB2_Write_Data* w = nullptr;
    Writer() { JB2_Write_Data_New(&w, mem.m, SinkWrite, &sink, nullptr); }
    // The body runs before the members are destroyed, so mem and sink are still alive while the
    // write data is released.
    ~Writer()
    {
        if (w)
            JB2_Write_Data_Delete(&w, mem.m);
    }
};

// One bit per pixel, 1 is black, the leftmost pixel in the top bit, rows padded to whole bytes. A
// width of 30 gives a stride of 4 bytes.
struct Bitmap {
    uint64_t width, height;
    std::vector<unsigned char> rows;
    // Art may be smaller or larger than the bitmap: missing rows and columns stay white, and
    // characters beyond w or h are dropped.
    Bitmap(uint64_t w, uint64_t h, std::vector<std::string> const& art = {}) : width(w), height(h), rows((w + 7) / 8 * h)
    {
        for (uint64_t y = 0; y < art.size() && y < h; ++y)
            for (uint64_t x = 0; x < art[y].size() && x < w; ++x)
                if (art[y][x] == '#')
                    Set(x, y);
    }
    // For x = 10 this sets bit 0x80 >> 2 = 0x20 in the second byte of the row. There is no range
    // check, so callers keep x and y inside the bitmap.
    void Set(uint64_t x, uint64_t y) { rows[y * ((width + 7) / 8) + x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7)); }
    const unsigned char* Row(uint64_t y) const { return rows.data() + y * ((width + 7) / 8); }
};

// The sorted components of a bitmap.
struct Components {
    Mem mem;
    JB2_Component_Array* a = nullptr;
    uint64_t removed = 0;
    JB2_Error error = 0;
    // Feeds the rows as runs, connects the runs, builds the components from them and sorts. The
    // first error skips the remaining steps and stays in error, so a test looks there before it
    // trusts the array.
    Components(Bitmap const& b, uint64_t filter = 0)
    {
        JB2_Run_Array* runs = nullptr;
        error = JB2_Run_Array_New(&runs, mem.m, 0, nullptr);
        for (uint64_t y = 0; !error && y < b.height; ++y)
            error = JB2_Run_Array_Add_Packed_Line(runs, mem.m, b.Row(y), b.width, y);
        if (!error)
            error = JB2_Run_Array_Connect_Runs(runs, mem.m);
        if (!error)
            error = JB2_Component_Array_New(&a, mem.m, runs, filter, nullptr);
        // The runs are needed only to build the array, so they go here on success and on failure
        // alike.
        if (runs)
            JB2_Run_Array_Delete(&runs, mem.m);
        // Sorting gives the tests fixed indexes, and this call also reports how many components
        // the size filter took out.
        if (!error)
            error = JB2_Component_Array_Sort_Components(a, &removed);
    }
    ~Components()
    {
        if (a)
            JB2_Component_Array_Delete(&a, mem.m);
    }
    uint64_t Size() const { return JB2_Component_Array_Get_Size(a); }
    // The component still belongs to the array: callers do not free it and must not use it after
    // the Components object is gone. It is null if the lookup sets nothing.
    JB2_Component* At(uint64_t i) const
    {
        JB2_Component* c = nullptr;
        JB2_Component_Array_Get_Component(a, i, &c);
        return c;
    }
};

} // namespace

// ---- Huffman encoder and bit writer ----------------------------------------------------------------

namespace {

// When oob is set, value carries no meaning and the round trip does not compare it.
struct Coded {
    JB2_Long value;
    bool oob;
};

// Values at the edges of every line of a table, and OOB when it has one.
std::vector<Coded> EdgeValues(const JB2_Huffman_Table* t)
{
    // The table's last three slots have fixed roles: n - 3 is the lower range line, n - 2 the
    // upper range line and n - 1 the OOB line. What comes before them are ordinary lines.
    std::vector<Coded> v;
    uint64_t const n = JB2_Huffman_Table_Get_Number_Of_Entries(t);
    for (uint64_t i = 0; i < n; ++i) {
        const JB2_Huffman_Entry* e = nullptr;
        JB2_Huffman_Table_Get_Entry(t, i, &e);
        // A prefix length of 0 means that the line has no code, so nothing could be encoded with
        // it. This also drops the OOB slot of tables without OOB.
        if (!e || !e->ucPrefixLength)
            continue;
        if (i == n - 1) {
            v.push_back({0, true});
            continue;
        }
        if (i == n - 3) {
            // The lower range line counts down from its lRangeLow, so the probes go to smaller
            // values; the upper range line below counts up.
            v.push_back({e->lRangeLow, false});
            v.push_back({e->lRangeLow - 1, false});
            v.push_back({e->lRangeLow - 100000, false});
        } else if (i == n - 2) {
            v.push_back({e->lRangeLow, false});
            v.push_back({e->lRangeLow + 1, false});
            v.push_back({e->lRangeLow + 123456, false});
        } else {
            v.push_back({e->lRangeLow, false});
            // The span is capped at 2^20 for very long ranges. A line with low 16 and range length
            // 4 has span 16 and gives 31 and 24 besides 16; with range length 0 the three values
            // coincide, which does no harm.
            JB2_Long const span = e->ucRangeLength >= 20 ? (1 << 20) : (1ll << e->ucRangeLength);
            v.push_back({e->lRangeLow + span - 1, false});
            v.push_back({e->lRangeLow + span / 2, false});
        }
    }
    return v;
}

// Encodes the values into one stream and reads them back in the same order. Huffman codes have no
// separators, so one wrong code length would also upset the values after it; that is why the
// status of each call is asserted.
void RoundTrip(const JB2_Huffman_Table* t, std::vector<Coded> const& values, std::string const& what)
{
    SCOPED_TRACE(what);
    Writer w;
    JB2_Huffman_Encoder* enc = nullptr;
    ASSERT_EQ(JB2_Huffman_Encoder_New(&enc, w.mem.m, 0, w.w, nullptr), 0);
    for (auto const& c : values)
        ASSERT_EQ(JB2_Huffman_Encoder_Integer(enc, t, c.value, c.oob), 0) << c.value;
    // The encoder is closed before the sink is read, because the last bits may still be waiting in
    // its buffer until then.
    ASSERT_EQ(JB2_Huffman_Encoder_Delete(&enc, w.mem.m), 0);
    JB2_Huffman_Decoder* dec = nullptr;
    // The decoder gets a pointer into the sink's string, so nothing may be written to the sink
    // while the decoder lives.
    ASSERT_EQ(JB2_Huffman_Decoder_New(&dec, w.mem.m, reinterpret_cast<const unsigned char*>(w.sink.bytes.data()),
                                      w.sink.bytes.size(), nullptr),
              0);
    for (auto const& c : values) {
        JB2_Long v = 0;
        JB2_ULong oob = 0;
        ASSERT_EQ(JB2_Huffman_Decoder_Integer(dec, t, &v, &oob), 0);
        EXPECT_EQ(oob != 0, c.oob);
        // After OOB only the flag counts; v has no defined meaning.
        if (!c.oob) {
            EXPECT_EQ(v, c.value);
        }
    }
    JB2_Huffman_Decoder_Delete(&dec, w.mem.m);
}

} // namespace

TEST(HuffmanEncoder, StandardTablesRoundTripThroughTheDecoder)
{
    Mem mem;
    // The index is zero-based: k = 0 selects table B.1 and k = 14 selects B.15.
    for (uint64_t k = 0; k < 15; ++k) {
        JB2_Huffman_Table* t = nullptr;
        ASSERT_EQ(JB2_Huffman_Table_New_Standard(&t, mem.m, k, nullptr), 0) << k;
        auto values = EdgeValues(t);
        ASSERT_FALSE(values.empty());
        RoundTrip(t, values, "table B." + std::to_string(k + 1));
        JB2_Huffman_Table_Delete(&t, mem.m);
    }
}

TEST(HuffmanEncoder, ValuesWithoutCodeAreRefused)
{
    Mem mem;
    Writer w;
    JB2_Huffman_Encoder* enc = nullptr;
    ASSERT_EQ(JB2_Huffman_Encoder_New(&enc, w.mem.m, 0, w.w, nullptr), 0);
    JB2_Huffman_Table* t = nullptr;
    // B.14 codes -2 to 2 only
    ASSERT_EQ(JB2_Huffman_Table_New_Standard(&t, mem.m, 13, nullptr), 0);
    // 2 is the last value with a code. 3 and -3 lie just outside on either side, and this table
    // has no lower or upper range line to catch them.
    EXPECT_EQ(JB2_Huffman_Encoder_Integer(enc, t, 2, 0), 0);
    EXPECT_EQ(JB2_Huffman_Encoder_Integer(enc, t, 3, 0), cJB2_Error_Huffman_Table);
    EXPECT_EQ(JB2_Huffman_Encoder_Integer(enc, t, -3, 0), cJB2_Error_Huffman_Table);
    // The value 0 does have a code here, so the refusal can only come from the OOB argument.
    EXPECT_EQ(JB2_Huffman_Encoder_Integer(enc, t, 0, 1), cJB2_Error_Huffman_Table); // no OOB line
    JB2_Huffman_Table_Delete(&t, mem.m);
    JB2_Huffman_Encoder_Delete(&enc, w.mem.m);
}

TEST(HuffmanEncoder, UserTableWrittenWithTheBitWriterRoundTrips)
{
    // a table segment's lines: HTOOB, HTPS = 3, HTRS = 4, low -10, high 40
    Writer w;
    JB2_Write_Bits* bits = nullptr;
    ASSERT_EQ(JB2_Write_Bits_New(&bits, w.mem.m, 0, w.w, nullptr), 0);
    // The two sizes are stored less one: HTPS 3 as 2 in bits 1 to 3, HTRS 4 as 3 in bits 4 to 6.
    // With HTOOB in bit 0 the byte is 0x35.
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 0x01 | (2 << 1) | (3 << 4), 8), 0);
    // The low bound goes out as 32-bit two's complement, 0xFFFFFFF6.
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, static_cast<uint32_t>(-10), 32), 0);
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 40, 32), 0);
    // lines (prefix length, range length): -10..-3, -2..-1, 0..15, 16..31, 32..39
    for (auto [pl, rl] : std::vector<std::pair<int, int>>{{3, 3}, {2, 1}, {2, 4}, {3, 4}, {4, 3}}) {
        // Each line starts where the one before ended: -10 + 8 = -2, + 2 = 0, + 16 = 16, + 16 =
        // 32, + 8 = 40. Reaching the high bound of 40 ends the list, so changing a range length
        // means changing the bounds or the number of lines.
        ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, static_cast<uint64_t>(pl), 3), 0);
        ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, static_cast<uint64_t>(rl), 4), 0);
    }
    // The range lines and the OOB line carry a prefix length only. The lengths 3, 2, 2, 3, 4, 5, 5
    // and 4 use 15/16 of the code space, so a prefix code exists for them.
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 5, 3), 0); // lower range
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 5, 3), 0); // upper range
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 4, 3), 0); // OOB
    // 116 bits have been stored; closing the writer pads them to 15 bytes, which the table reader
    // below then gets.
    ASSERT_EQ(JB2_Write_Bits_Delete(&bits, w.mem.m), 0);
    JB2_Huffman_Table* t = nullptr;
    ASSERT_EQ(JB2_Huffman_Table_New_User_Defined(&t, w.mem.m,
                                                 reinterpret_cast<const unsigned char*>(w.sink.bytes.data()),
                                                 w.sink.bytes.size(), nullptr),
              0);
    std::vector<Coded> values = EdgeValues(t);
    // The sweep crosses the lower range below -10, the coded lines from -10 to 39 and the upper
    // range from 40, so it also hits values away from the edges.
    for (JB2_Long v = -40; v <= 80; v += 3)
        values.push_back({v, false});
    RoundTrip(t, values, "user table");
    JB2_Huffman_Table_Delete(&t, w.mem.m);
}

TEST(BitWriter, PadsWithZeroBitsMostSignificantFirst)
{
    Writer w;
    JB2_Write_Bits* bits = nullptr;
    ASSERT_EQ(JB2_Write_Bits_New(&bits, w.mem.m, 3, w.w, nullptr), 0);
    // The 3 bits 101 followed by nine ones make 1011 1111 1111; with four zero bits of padding
    // that is BF F0. The second value straddles the byte border on purpose.
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 0x5, 3), 0);
    ASSERT_EQ(JB2_Write_Bits_Store_Bits(bits, 0x1FF, 9), 0);
    ASSERT_EQ(JB2_Write_Bits_Delete(&bits, w.mem.m), 0);
    // Three bytes of gap and two of data. The gap comes from the sink growing to the offset.
    ASSERT_EQ(w.sink.bytes.size(), 5u); // written at offset 3
    EXPECT_EQ(static_cast<unsigned char>(w.sink.bytes[3]), 0xBF);
    EXPECT_EQ(static_cast<unsigned char>(w.sink.bytes[4]), 0xF0);
}

TEST(BitWriter, ShortWriteStopsTheWriterWithWriteError)
{
    Writer w;
    w.sink.limit = 1000; // fewer than the 1024 bytes of a full buffer
    JB2_Write_Bits* bits = nullptr;
    ASSERT_EQ(JB2_Write_Bits_New(&bits, w.mem.m, 0, w.w, nullptr), 0);
    JB2_Error r = 0;
    int k = 0;
    // The stores before the buffer fills succeed, as nothing reaches the sink yet. The failure
    // shows only at the flush, so the loop runs well past 1024 bytes.
    for (; k < 3000 && r == 0; ++k)
        r = JB2_Write_Bits_Store_Bits(bits, 0xA5, 8);
    EXPECT_EQ(r, cJB2_Error_Write);
    // k is one more than the index of the failing call. The bound admits a flush on the 1024th
    // byte as well as one on the byte after it.
    EXPECT_LE(k, 1025); // at the first flush of the full buffer
    uint64_t const calls = w.sink.calls;
    // The error sticks: later stores and the closing call repeat it and do not try to write again.
    // The call count taken above proves that.
    EXPECT_EQ(JB2_Write_Bits_Store_Bits(bits, 0xA5, 8), cJB2_Error_Write);
    EXPECT_EQ(JB2_Write_Bits_Delete(&bits, w.mem.m), cJB2_Error_Write);
    EXPECT_EQ(w.sink.calls, calls); // nothing more is written
    // The sink keeps the part it accepted; a failed write is not undone.
    EXPECT_EQ(w.sink.bytes.size(), 1000u);
}

// ---- MMR encoder --------------------------------------------------------------------------------

TEST(MMREncoder, ShortWriteAnswersWriteError)
{
    Writer w;
    w.sink.limit = 10;
    JB2_MMR_Encoder* e = nullptr;
    uint64_t const width = 4000;
    ASSERT_EQ(JB2_MMR_Encoder_New(&e, w.mem.m, width, 400, 0, w.w, nullptr), 0);
    // A fixed seed gives the same rows on each run. Noise codes badly in MMR, so the output soon
    // outgrows any small buffer and the short write is met long before row 400.
    std::mt19937 rng(3);
    std::vector<unsigned char> row((width + 7) / 8);
    JB2_Error r = 0;
    for (int y = 0; y < 400 && r == 0; ++y) {
        for (auto& b : row)
            b = static_cast<unsigned char>(rng());
        r = JB2_MMR_Encoder_Add_Line(e, row.data());
    }
    EXPECT_EQ(r, cJB2_Error_Write);
    uint64_t const calls = w.sink.calls;
    // As with the bit writer, the error is remembered: another row and the closing call both
    // answer it, and the sink is not called again.
    EXPECT_EQ(JB2_MMR_Encoder_Add_Line(e, row.data()), cJB2_Error_Write);
    EXPECT_EQ(JB2_MMR_Encoder_Delete(&e, w.mem.m), cJB2_Error_Write);
    EXPECT_EQ(w.sink.calls, calls);
}

TEST(MMREncoder, LongRunsChainMakeUpCodesAndDecode)
{
    // rows of 6000 pixels: runs above 2623 need chained make-up codes
    uint64_t const width = 6000, height = 4;
    // Row 0 stays white. Row 1 has 3000 white and then 2999 black pixels, row 2 starts with 2700
    // black ones, and row 3 is black only in the last column. 2999 splits into 2560 + 384 + 55 and
    // 2700 into 2560 + 128 + 12, where 2623 is 2560 + 63.
    Bitmap b(width, height);
    for (uint64_t x = 3000; x < 5999; ++x)
        b.Set(x, 1);
    for (uint64_t x = 0; x < 2700; ++x)
        b.Set(x, 2);
    b.Set(5999, 3);
    Writer w;
    JB2_MMR_Encoder* e = nullptr;
    ASSERT_EQ(JB2_MMR_Encoder_New(&e, w.mem.m, width, height, 0, w.w, nullptr), 0);
    for (uint64_t y = 0; y < height; ++y)
        ASSERT_EQ(JB2_MMR_Encoder_Add_Line(e, b.Row(y)), 0);
    ASSERT_EQ(JB2_MMR_Encoder_Delete(&e, w.mem.m), 0);
    // Here only the status and the presence of output are checked; the pixels are compared further
    // down, on the same bitmap sent through the page encoder.
    EXPECT_FALSE(w.sink.bytes.empty());
    // the page as a file, decoded by the codec
    jb2enc::Settings s;
    s.mode = 0;
    // Coder 10 is MMR, so the page takes the same kind of coding as the rows above.
    s.coder = 10;
    std::string file;
    jb2test::Messages msgs;
    ASSERT_EQ(jb2enc::EncodePage(Alloc, nullptr, Free, nullptr, jb2test::Collect, &msgs, width, height, b.rows.data(), s, &file), 0);
    jb2test::Document doc(file);
    jb2test::Page out;
    ASSERT_EQ(doc.Decode(0, &out), 0);
    // 6000 is a multiple of 8, so the rows have no padding bits and can be compared as whole
    // strings.
    EXPECT_EQ(out.rows, std::string(b.rows.begin(), b.rows.end()));
}

// ---- connected components ---------------------------------------------------------------------------

TEST(Components, WhitePageHasNone)
{
    // The temporary bitmap is gone after this line; the components are built completely in the
    // constructor and do not need it.
    Components c(Bitmap(40, 10));
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.Size(), 0u);
    EXPECT_EQ(c.removed, 0u);
}

TEST(Components, CornerTouchingRunsJoinAndAWhiteRowSeparates)
{
    // The run in row 2 ends at column 5 and the one in row 3 starts at column 6, so they touch at
    // a corner only. The last row of the art has 25 characters and is clipped to 24.
    Bitmap b(24, 6, {"######....", "..........", "....##....", "......####", "", "#########################"});
    Components c(b);
    ASSERT_EQ(c.error, 0);
    ASSERT_EQ(c.Size(), 3u);
    // sorted by height then width: the top run, the last row, the two runs joined at a corner
    EXPECT_EQ(JB2_Component_Get_Height(c.At(0)), 1u);
    EXPECT_EQ(JB2_Component_Get_Width(c.At(0)), 6u);
    EXPECT_EQ(JB2_Component_Get_Width(c.At(1)), 24u); // the row closes its run at the last column
    EXPECT_EQ(JB2_Component_Get_Height(c.At(2)), 2u);
    EXPECT_EQ(JB2_Component_Get_Width(c.At(2)), 6u);
    EXPECT_EQ(JB2_Component_Get_Left(c.At(2)), 4u);
    // 2 pixels of the upper run and 4 of the lower one, in a box that spans columns 4 to 9.
    EXPECT_EQ(JB2_Component_Get_Number_Pixels(c.At(2)), 6u);
}

TEST(Components, UShapeIsOneComponent)
{
    // The two arms look like separate components until the fourth row joins them, so the
    // connecting step has to merge what it had kept apart. The pixels are 3 x 2 + 8 = 14.
    Bitmap b(10, 5, {"#......#", "#......#", "#......#", "########"});
    Components c(b);
    ASSERT_EQ(c.Size(), 1u);
    EXPECT_EQ(JB2_Component_Get_Number_Pixels(c.At(0)), 14u);
    EXPECT_EQ(JB2_Component_Get_Top(c.At(0)), 0u);
}

TEST(Components, LosslessSizeFilterDropsWhatIsTooSmallOrTooLarge)
{
    Bitmap b(700, 60);
    // Only 501 pixels in all, fewer than the block of 1000 that is kept, so it is the width that
    // rules this one out.
    for (uint64_t x = 0; x < 501; ++x) // 501 wide
        b.Set(x, 2);
    for (uint64_t x = 0; x < 3; ++x) // 3 pixels
        b.Set(10 + x, 10);
    for (uint64_t x = 0; x < 4; ++x) // 4 pixels: kept
        b.Set(20 + x, 12);
    for (uint64_t y = 20; y < 40; ++y) // 20 x 50 = 1000 pixels: kept
        for (uint64_t x = 100; x < 150; ++x)
            b.Set(x, y);
    for (uint64_t y = 20; y < 40; ++y) // 1001 pixels
        for (uint64_t x = 200; x < 250; ++x)
            b.Set(x, y);
    // One pixel attached to the right of the last row turns the block of 1000 into 1001 and leaves
    // it one component.
    b.Set(250, 39);
    Components filtered(b, 1);
    ASSERT_EQ(filtered.error, 0);
    EXPECT_EQ(filtered.Size(), 2u);
    // Gone are the wide line, the 3 pixels and the block of 1001. Without the filter the same
    // bitmap keeps its five components.
    EXPECT_EQ(filtered.removed, 3u);
    Components all(b, 0);
    EXPECT_EQ(all.Size(), 5u);
    EXPECT_EQ(all.removed, 0u);
}

TEST(Components, HolesCellsAndPieces)
{
    Bitmap frame(8, 6, {"######", "#....#", "#....#", "######"});
    Components f(frame);
    ASSERT_EQ(f.Size(), 1u);
    // The hole count includes the white around the shape: the frame gives 2 and the solid block 1,
    // while the cell count covers enclosed white only and gives 1 and 0.
    EXPECT_EQ(JB2_Component_Get_Number_Holes(f.At(0), f.mem.m), 2u);
    EXPECT_EQ(JB2_Component_Recount_Number_Cells(f.At(0), f.mem.m), 1u);
    EXPECT_EQ(JB2_Component_Recount_Number_Connected(f.At(0), f.mem.m), 1u);
    Bitmap solid(8, 6, {"######", "######", "######"});
    Components s(solid);
    EXPECT_EQ(JB2_Component_Get_Number_Holes(s.At(0), s.mem.m), 1u);
    EXPECT_EQ(JB2_Component_Recount_Number_Cells(s.At(0), s.mem.m), 0u);
    // two pieces joined only at a corner are one 8-connected component but two 4-connected pieces
    Bitmap diag(4, 4, {"#...", ".#.."});
    Components d(diag);
    ASSERT_EQ(d.Size(), 1u);
    EXPECT_EQ(JB2_Component_Recount_Number_Connected(d.At(0), d.mem.m), 2u);
}

TEST(Components, LetterOAndLetterCFailTheTopologyTest)
{
    Bitmap b(30, 10, {".####.......####.", "#....#.....#.....", "#....#.....#.....", "#....#.....#.....",
                      ".####.......####."});
    Components c(b);
    ASSERT_EQ(c.Size(), 2u);
    // The letters are told apart by position, not by index, because the O is 6 wide and the C only
    // 5, which affects the sort order.
    JB2_Component* o = JB2_Component_Get_Left(c.At(0)) == 0 ? c.At(0) : c.At(1);
    JB2_Component* cc = o == c.At(0) ? c.At(1) : c.At(0);
    // 7 is neither answer, so a call that leaves the result untouched is noticed.
    uint64_t same = 7;
    ASSERT_EQ(_JB2_Component_Check_Topology(o, c.mem.m, cc, &same), 0);
    EXPECT_EQ(same, 0u);
    ASSERT_EQ(_JB2_Component_Check_Topology(o, c.mem.m, o, &same), 0);
    // Comparing a component with itself is the control: the test can also say yes.
    EXPECT_EQ(same, 1u);
}

TEST(Components, FillStartedOffTargetIsRefused)
{
    Mem mem;
    JB2_Stack* s = nullptr;
    ASSERT_EQ(JB2_Stack_New(&s, mem.m, 16, 1), 0);
    unsigned char map[16] = {};
    // In the 4 x 4 map, index 5 is the pixel at x = 1, y = 1.
    map[5] = 1;
    // The fill should replace 1 by 2, but the start at (0, 0) holds 0. It has to fail without
    // changing the map, which the next two checks confirm.
    EXPECT_EQ(JB2_Stack_Flood_Fill_4(s, map, 1, 2, 0, 0, 4, 4), cJB2_Error_Internal);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[5], 1);
    // Started on the target, the compact fill replaces 1 by 3 and counts the one pixel that it
    // visited.
    EXPECT_EQ(JB2_Stack_Flood_Fill_Compact(s, map, 1, 3, 1, 1, 4, 4), 0);
    EXPECT_EQ(map[5], 3);
    EXPECT_EQ(JB2_Stack_Number_Visited_Pixels(s), 1u);
    JB2_Stack_Delete(&s, mem.m);
}

// ---- match scores ---------------------------------------------------------------------------------

namespace {

// Two blocks side by side whose black pixel counts are given: rows of the first filled to pa
// pixels, of the second to pb, both 10 wide and of the same height.
Bitmap Pair(uint64_t pa, uint64_t pb, uint64_t h)
{
    // Columns 0 to 9 and 20 to 29 are used, so ten white columns keep the blocks apart. Callers
    // pass counts of at most 10 * h, as Set does not check.
    Bitmap b(40, h);
    for (uint64_t k = 0; k < pa; ++k)
        b.Set(k % 10, k / 10);
    for (uint64_t k = 0; k < pb; ++k)
        b.Set(20 + k % 10, k / 10);
    for (uint64_t y = 0; y < h; ++y) { // keep each one piece and of full height
        // This adds pixels where the counted fill stopped early: Pair(100, 140, 14) really has 104
        // and 140 pixels, and Pair(100, 120, 12) has 102 and 120.
        b.Set(0, y);
        b.Set(20, y);
    }
    return b;
}

// Puts the left component first whatever the sort order, and scores the right one against it.
// Failures are only recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
uint64_t Score(Components& c, uint64_t full, uint64_t shift = 0)
{
    JB2_Component* a = c.At(0);
    JB2_Component* b = c.At(1);
    if (JB2_Component_Get_Left(a) > JB2_Component_Get_Left(b))
        std::swap(a, b);
    JB2_Component_Match* m = nullptr;
    EXPECT_EQ(JB2_Component_Match_New(&m, c.mem.m, a, nullptr), 0);
    uint64_t score = 0;
    EXPECT_EQ(JB2_Component_Match_Calculate_Score(m, c.mem.m, b, shift, &score, full), 0);
    JB2_Component_Match_Delete(&m, c.mem.m);
    return score;
}

} // namespace

TEST(MatchScores, IdenticalComponentsScoreZero)
{
    Bitmap b(30, 8, {"..##.......##..", ".#..#.....#..#.", ".####.....####.", ".#..#.....#..#."});
    Components c(b);
    ASSERT_EQ(c.Size(), 2u);
    // Both values of full have to agree on identical shapes.
    EXPECT_EQ(Score(c, 0), 0u);
    EXPECT_EQ(Score(c, 1), 0u);
}

TEST(MatchScores, PixelCountTests)
{
    {
        Bitmap b = Pair(100, 140, 14);
        Components c(b);
        ASSERT_EQ(c.Size(), 2u);
        // 104 against 140 pixels is refused on the counts alone, with a score of its own. 102
        // against 120 below gets past that test and still ends as no match.
        EXPECT_EQ(Score(c, 1), JB2_SCORE_PIXEL_COUNT_MISMATCH);
    }
    {
        Bitmap b = Pair(100, 120, 12);
        Components c(b);
        ASSERT_EQ(c.Size(), 2u);
        EXPECT_EQ(Score(c, 1), JB2_SCORE_NO_MATCH);
    }
}

TEST(MatchScores, WeightsOfSingleAndBlockDifferences)
{
    // the same 8 x 8 square, once with one pixel missing, once with a 2 x 2 hole
    std::vector<std::string> square(8, "########");
    // at the rim, so that no hole is made
    auto one = square;
    // The gap touches the top edge, and the square keeps its 8 x 8 box, so both components still
    // have the same size.
    one[0][3] = '.';
    auto block = square;
    block[0][3] = block[0][4] = block[1][3] = block[1][4] = '.';
    std::vector<std::string> art1, art2;
    for (int y = 0; y < 8; ++y) {
        // Eight columns of square, four white ones and eight of the variant: 20 of the 24 columns
        // are used.
        art1.push_back(square[y] + "...." + one[y]);
        art2.push_back(square[y] + "...." + block[y]);
    }
    Components c1(Bitmap(24, 8, art1));
    ASSERT_EQ(c1.Size(), 2u);
    EXPECT_EQ(Score(c1, 0), 1u);
    Components c2(Bitmap(24, 8, art2));
    ASSERT_EQ(c2.Size(), 2u);
    // Four differing pixels in a block cost 16, not 4: differences that lie together weigh more
    // than scattered ones.
    EXPECT_EQ(Score(c2, 0), 16u);
}

TEST(MatchScores, BudgetsAndWidthLimits)
{
    // The budget depends on the pixel count; 49 and 50 sit on either side of a step.
    EXPECT_EQ(_JB2_Component_Match_Budget(49), 8u);
    EXPECT_EQ(_JB2_Component_Match_Budget(50), 10u);
    EXPECT_EQ(_JB2_Component_Match_Budget(75), 30u);
    Bitmap b(40, 4, {"####......######.....#######", "####......######.....#######"});
    Components c(b);
    ASSERT_EQ(c.Size(), 3u);
    // The heights are equal, so the sort goes by width: index 0 is 4 wide, index 1 is 6 and index
    // 2 is 7.
    JB2_Component* narrow = c.At(0);
    JB2_Component_Match* m = nullptr;
    ASSERT_EQ(JB2_Component_Match_New(&m, c.mem.m, narrow, nullptr), 0);
    uint64_t score = 0;
    // six wide against four: refused
    EXPECT_EQ(JB2_Component_Match_Calculate_Score(m, c.mem.m, c.At(1), 0, &score, 0), cJB2_Error_Internal);
    // A nonzero answer means that the widths are too far apart: a difference of 2 is refused, a
    // difference of 1 passes below.
    EXPECT_EQ(JB2_Component_Match_Check_Widths(m, c.At(1)), 1u);
    JB2_Component_Match_Delete(&m, c.mem.m);
    ASSERT_EQ(JB2_Component_Match_New(&m, c.mem.m, c.At(1), nullptr), 0);
    // seven wide against six: compared over seven columns
    EXPECT_EQ(JB2_Component_Match_Calculate_Score(m, c.mem.m, c.At(2), 0, &score, 0), 0);
    EXPECT_EQ(JB2_Component_Match_Check_Widths(m, c.At(2)), 0u);
    EXPECT_NE(score, JB2_SCORE_NO_MATCH);
    EXPECT_EQ(JB2_Component_Match_Calculate_Score_Fast(m, c.At(2), 100, &score), 0);
    EXPECT_EQ(score, JB2_SCORE_NO_MATCH); // the fast score wants equal widths
    JB2_Component_Match_Delete(&m, c.mem.m);
}

// ---- refusals of the Huffman coders -----------------------------------------------------------------

TEST(HuffmanCoders, DictionaryAndTextRegionRefuseHuffmanCoding)
{
    Mem mem;
    JB2_File* f = nullptr;
    ASSERT_EQ(JB2_File_New_Create(&f, mem.m, nullptr), 0);
    JB2_Segment* sd = nullptr;
    ASSERT_EQ(JB2_File_Add_Symbol_Dictionary_Segment(f, mem.m, &sd, nullptr), 0);
    JB2_Symbol_Dict* d = JB2_Segment_Symbol_Dict_Get_Dictionary(sd);
    ASSERT_NE(d, nullptr);
    // Setting the flag succeeds; the refusal comes only when the dictionary is encoded. The text
    // region below behaves in the same way.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Huff_Flag(d, 1), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Encode(d, mem.m, nullptr), cJB2_Error_Unsupported);
    JB2_Segment* tr = nullptr;
    ASSERT_EQ(JB2_File_Add_Immediate_Text_Region_Segment(f, mem.m, 10, 10, &tr, nullptr), 0);
    ASSERT_EQ(JB2_Segment_Text_Region_Set_Flags(tr, 0x0113), 0);
    JB2_Symbol_Instance_Array* inst = nullptr;
    // An empty instance array is enough, because the region is refused whatever it would contain.
    ASSERT_EQ(JB2_Symbol_Instance_Array_New(&inst, mem.m, 0, nullptr), 0);
    EXPECT_EQ(JB2_Segment_Text_Region_Encode(tr, mem.m, inst, nullptr), cJB2_Error_Unsupported);
    // The array belongs to the test. The two segments were added to the file and are not deleted
    // here; only the file is.
    JB2_Symbol_Instance_Array_Delete(&inst, mem.m);
    JB2_File_Delete(&f, mem.m);
}
