// Symbol dictionary decoding on dictionaries written here bit by bit: Huffman height classes
// cut from their collective bitmaps, the export runs, the refusals, and the collective bitmap
// on its own with its allocation failures.
#include "jb2_encoder.h"
#include "jb2_internal_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace jb2test;

namespace {

// Most significant bit first, with the codes of the standard tables.
struct Bits {
    // A value of 8 in used means there is no partly filled byte, so the next bit opens a new one.
    // Starting at 8 lets the first Put append the first byte.
    std::string bytes;
    int used = 8;
    // Writes the low count bits of value, highest first. Put(5, 3) on an empty writer appends one
    // byte and sets its bits 7 and 5, giving 0xA0 with used at 3; a following Put continues at bit
    // 4. A count of 0 writes nothing.
    void Put(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1)
                bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
            ++used;
        }
    }
    // Pads without writing: bytes are pushed as 0, so the unwritten low bits of the last byte are
    // already zero. Calling it twice, or on an empty writer, adds no byte.
    void Align() { used = 8; }
};

// Values of the tables the dictionaries below use (B.1 sizes and runs, B.2 widths, B.4 heights).
struct Tables {
    // Borrowed, and needed again by the destructor, so the memory object must outlive the tables.
    // The tests get this by declaring their Mem before their Tables.
    JB2_Memory* m;
    JB2_Huffman_Table* t[4] = {};
    explicit Tables(JB2_Memory* memory) : m(memory)
    {
        // Slot i holds standard table B.(i+1), which is why Put looks up t[table - 1].
        for (int i = 0; i < 4; ++i)
            JB2_Huffman_Table_New_Standard(&t[i], m, static_cast<JB2_ULong>(i), nullptr);
    }
    ~Tables()
    {
        // Bound by reference so that Delete receives the address of the slot itself and not of a
        // copy.
        for (auto*& x : t)
            JB2_Huffman_Table_Delete(&x, m);
    }
    // table is 1, 2 or 4 (B.1, B.2, B.4); value -1 with oob writes the OOB code
    void Put(Bits& b, int table, JB2_Long value, bool oob = false)
    {
        // A code is the entry's prefix followed by the offset from the low end of its range. In
        // B.2 the value 16 falls in the range 11 to 74: prefix 11110, then 16 - 11 = 5 in six
        // bits, 000101. OOB and single-value entries are a bare prefix.
        const JB2_Huffman_Entry* e = nullptr;
        // A fatal assertion needs a function returning void and leaves just this function, so a
        // value the table lacks marks the test as failed and writes no bits.
        ASSERT_EQ(JB2_Huffman_Table_Find_Entry(t[table - 1], value, oob ? 1 : 0, &e), 0) << value;
        b.Put(e->ulPrefixCode, e->ucPrefixLength);
        if (!oob && e->ucRangeLength)
            b.Put(static_cast<uint64_t>(value - e->lRangeLow), e->ucRangeLength);
    }
};

// A Huffman dictionary (standard tables, no refinement) of `count` new symbols, all exported.
std::string HuffmanDictionary(uint32_t count, std::string const& coded)
{
    // The header comes to 10 bytes: 2 of flags and two counts of 4. A Huffman dictionary without
    // refinement carries no AT pixels, so the coded data starts right at offset 10.
    std::string s;
    auto be = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Just the lowest flag bit is set. The table selectors stay 0, which picks B.4 for heights,
    // B.2 for widths and B.1 for bitmap sizes, the same tables StoredClass writes with.
    be(1, 2);       // SDHUFF
    be(count, 4);   // exported
    be(count, 4);   // new
    return s + coded;
}

// Holds what one decoding run leaves behind. The destructor body runs before the members are
// destroyed, so the segment is deleted while the memory object in msg still exists. The dictionary
// is reached through the segment and is not deleted separately.
struct Decoded {
    JB2_Error result = 0;
    Msg msg;
    JB2_Segment* seg = nullptr;
    JB2_Symbol_Dict* dict = nullptr;
    ~Decoded()
    {
        if (seg)
            JB2_Segment_Delete(&seg);
    }
    // k counts the dictionary's new symbols, not its exported ones.
    JB2_Symbol* Symbol(JB2_ULong k) const
    {
        JB2_Symbol* s = nullptr;
        JB2_Symbol_Dict_Get_New_Symbol(dict, k, &s);
        return s;
    }
    // Rows are packed with the leftmost pixel in the highest bit: x = 9 is byte 1, shifted right
    // by 7 - 1 = 6. The caller keeps k, x and y within the decoded symbols.
    bool Pixel(JB2_ULong k, JB2_ULong x, JB2_ULong y) const
    {
        JB2_Symbol* s = Symbol(k);
        return (JB2_Symbol_Get_Line(s, y)[x / 8] >> (7 - x % 8)) & 1;
    }
};

// Stores the data in a new dictionary segment and runs the decoder over it once.
void Decode(Decoded& d, std::string const& data)
{
    ASSERT_EQ(JB2_Segment_New_Create(&d.seg, d.msg.mem.m, 1, 0, nullptr), 0);
    JB2_ULong n = 0;
    ASSERT_EQ(JB2_Segment_Store_Data(d.seg, 0, data.size(), &n,
                                     reinterpret_cast<unsigned char const*>(data.data())),
              0);
    d.dict = JB2_Segment_Symbol_Dict_Get_Dictionary(d.seg);
    ASSERT_NE(d.dict, nullptr);
    // Parsing fills the dictionary's fields from the stored header, and the decoder made next
    // works from them. A header that fails to parse is a failed assertion here, not a value in
    // d.result.
    ASSERT_EQ(JB2_Symbol_Dict_Read_and_Parse(d.dict, d.msg.mem.m, d.msg.m), 0);
    JB2_Decoder_Symbol_Dict* dec = nullptr;
    // A refusal may come from creating the decoder or from running it; both land in d.result, so
    // the tests need not know which stage refused.
    d.result = JB2_Decoder_Symbol_Dict_New(&dec, d.msg.mem.m, d.dict, JB2_MQ_IAID_BASE, d.msg.m);
    if (d.result)
        return;
    d.result = JB2_Decoder_Symbol_Dict_Decode(dec, d.msg.mem.m, d.msg.m);
    // The decoder is deleted after a failed run as well. The decoded symbols belong to the
    // dictionary, so the tests can read them once the decoder is gone.
    EXPECT_EQ(JB2_Decoder_Symbol_Dict_Delete(&dec, d.msg.mem.m), 0);
}

// One class of height h and the given widths over a stored collective bitmap.
std::string StoredClass(Tables& t, JB2_ULong h, std::vector<JB2_Long> const& widths, std::string const& bitmap,
                        std::vector<JB2_Long> const& runs)
{
    // Builds the coded part that follows the header. The decoder's height starts at 0, so the
    // first height difference is the height itself.
    Bits b;
    t.Put(b, 4, static_cast<JB2_Long>(h));
    // Widths are coded as differences from the previous symbol: {3, 5, 9} is written as 3, 2, 4
    // and {1, 1, 1, 1} as 1, 0, 0, 0. They must not decrease, because B.2 has no negative values.
    JB2_Long w = 0;
    for (JB2_Long x : widths) {
        t.Put(b, 2, x - w);
        w = x;
    }
    // OOB ends the class's list of widths, which carries no count of its own.
    t.Put(b, 2, 0, true);
    t.Put(b, 1, 0);   // BMSIZE 0: stored
    // The bitmap has to start on a byte boundary. Its bytes are appended behind the bit writer's
    // back, which works because used is 8 both before and after: the first run's code then opens a
    // fresh byte.
    b.Align();
    b.bytes += bitmap;
    // Run lengths alternate between symbols that are not exported and symbols that are, beginning
    // with the former. {0, 3} therefore skips none and exports three.
    for (JB2_Long r : runs)
        t.Put(b, 1, r);
    return b.bytes;
}

// Row 0 is 10100101 00111100 11111111, so the three symbols start with 101, 00101 and 001111001.
// The first two share a byte and the third crosses one, which covers cuts inside and across bytes.
TEST(SymbolDictDecode, StoredCollectiveBitmapIsCutIntoTheClassSymbols)
{
    Mem scratch;
    Tables t(scratch.m);
    // widths 3, 5 and 9 take row bits 0-2, 3-7 and 8-16 of the 17-pixel rows (3 bytes each)
    std::string const bitmap("\xA5\x3C\xFF"
                             "\x5A\xC3\x00", 6);
    Decoded d;
    Decode(d, HuffmanDictionary(3, StoredClass(t, 2, {3, 5, 9}, bitmap, {0, 3})));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(d.dict), 3u);
    EXPECT_TRUE(JB2_Symbol_Dict_Get_Decoded(d.dict));
    JB2_ULong const widths[] = {3, 5, 9};
    JB2_ULong first = 0;
    for (JB2_ULong k = 0; k < 3; ++k) {
        ASSERT_EQ(d.Symbol(k)->ulWidth, widths[k]);
        ASSERT_EQ(d.Symbol(k)->ulHeight, 2u);
        for (JB2_ULong y = 0; y < 2; ++y)
            for (JB2_ULong x = 0; x < widths[k]; ++x) {
                // Position in the collective row: the widths of the earlier symbols plus x. For
                // the last pixel of the third symbol that is 8 + 8 = 16, the top bit of the row's
                // third byte. Rows are 3 bytes apart because 17 pixels round up to 24 bits.
                JB2_ULong const bit = first + x;
                bool const want = (static_cast<unsigned char>(bitmap[y * 3 + bit / 8]) >> (7 - bit % 8)) & 1;
                EXPECT_EQ(d.Pixel(k, x, y), want) << "symbol " << k << " x " << x << " y " << y;
            }
        // the bits after the symbol's last pixel are clear
        unsigned char const last = JB2_Symbol_Get_Line(d.Symbol(k), 0)[(widths[k] - 1) / 8];
        // Masks the row's last byte down to its used bits, 3, 5 and 1 for these widths, and
        // expects no change. Row 0 ends in 0xFF, so bits copied past pixel 16 would show up in the
        // third symbol.
        EXPECT_EQ(last & pucBitMaskClearUnused[widths[k] & 7], last);
        first += widths[k];
    }
    JB2_ULong* map = JB2_Symbol_Dict_Get_Exported_Map(d.dict);
    ASSERT_NE(map, nullptr);
    // With none skipped and three exported, export k is new symbol k.
    for (JB2_ULong k = 0; k < 3; ++k)
        EXPECT_EQ(map[k], k);
}

// The one-row bitmap 0xA0 is 1010 in its top four bits, one pixel for each symbol, so the colours
// alternate from black. The second half runs a new decoder over the same, already decoded
// dictionary.
TEST(SymbolDictDecode, ExportRunsAndTheDecodedMark)
{
    Mem scratch;
    Tables t(scratch.m);
    Decoded d;
    // runs 0 (not exported) and 4 (exported) over four 1-pixel symbols
    Decode(d, HuffmanDictionary(4, StoredClass(t, 1, {1, 1, 1, 1}, std::string("\xA0", 1), {0, 4})));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(d.dict), 4u);
    JB2_ULong* map = JB2_Symbol_Dict_Get_Exported_Map(d.dict);
    for (JB2_ULong k = 0; k < 4; ++k)
        EXPECT_EQ(map[k], k);
    EXPECT_TRUE(d.Pixel(0, 0, 0));
    EXPECT_FALSE(d.Pixel(1, 0, 0));
    EXPECT_TRUE(d.Pixel(2, 0, 0));
    EXPECT_FALSE(d.Pixel(3, 0, 0));
    // A dictionary already decoded is left as it is, whatever its data now says.
    JB2_Symbol* before = d.Symbol(0);
    JB2_ULong n = 0;
    std::string const junk(4, '\xFF');
    // Offset 10 is the first byte after the header, so this overwrites the start of the height
    // class and leaves the counts intact. Reading it again would no longer yield the same class.
    JB2_Segment_Store_Data(d.seg, 10, junk.size(), &n, reinterpret_cast<unsigned char const*>(junk.data()));
    JB2_Decoder_Symbol_Dict* dec = nullptr;
    ASSERT_EQ(JB2_Decoder_Symbol_Dict_New(&dec, d.msg.mem.m, d.dict, JB2_MQ_IAID_BASE, d.msg.m), 0);
    EXPECT_EQ(JB2_Decoder_Symbol_Dict_Decode(dec, d.msg.mem.m, d.msg.m), 0);
    JB2_Decoder_Symbol_Dict_Delete(&dec, d.msg.mem.m);
    // Comparing the pointers, not the pixels, shows that the symbol objects were not made anew.
    EXPECT_EQ(d.Symbol(0), before);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(d.dict), 4u);
}

// The heights add up over classes even when one holds no symbol: 2, then 2 + 1 = 3. If the empty
// class were skipped without its difference, the symbol would come out 1 pixel high.
TEST(SymbolDictDecode, AnEmptyClassStillMovesTheHeight)
{
    Mem scratch;
    Tables t(scratch.m);
    Bits b;
    t.Put(b, 4, 2);          // HCDH 2, and the first DW is OOB: no symbol
    t.Put(b, 2, 0, true);
    // An empty class still carries a bitmap size and the alignment after it. Its codes take 2 + 6
    // + 5 = 13 bits, so the next class starts at byte 2; with a total width of 0 there are no
    // bitmap bytes between them.
    t.Put(b, 1, 0);          // the empty class's bitmap size
    b.Align();
    t.Put(b, 4, 1);          // HCHEIGHT 3
    t.Put(b, 2, 2);
    t.Put(b, 2, 0, true);
    t.Put(b, 1, 0);
    b.Align();
    // Three rows of one byte each, two pixels used: 10, 01 and 11.
    b.bytes += std::string("\x80\x40\xC0", 3);
    // The export runs follow the last class: none skipped, one exported.
    t.Put(b, 1, 0);
    t.Put(b, 1, 1);
    Decoded d;
    Decode(d, HuffmanDictionary(1, b.bytes));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(d.dict), 1u);
    EXPECT_EQ(d.Symbol(0)->ulHeight, 3u);
    EXPECT_EQ(d.Symbol(0)->ulWidth, 2u);
    EXPECT_TRUE(d.Pixel(0, 0, 0));
    EXPECT_TRUE(d.Pixel(0, 1, 1));
    EXPECT_TRUE(d.Pixel(0, 0, 2) && d.Pixel(0, 1, 2));
}

// Each block builds its own short stream and its own Decoded, so messages from one case cannot
// satisfy the checks of another.
TEST(SymbolDictDecode, RefusalsAndTheirMessages)
{
    Mem scratch;
    Tables t(scratch.m);
    {
        // a symbol of width 0
        Bits b;
        t.Put(b, 4, 2);
        // A first width difference of 0 leaves the running width at 0. The stream ends here
        // because the refusal comes before anything further is needed.
        t.Put(b, 2, 0);
        Decoded d;
        Decode(d, HuffmanDictionary(1, b.bytes));
        EXPECT_EQ(d.result, cJB2_Error_Invalid_Data);
        EXPECT_TRUE(d.msg.lines.Has("Invalid width of 0 for dictionary symbol!"));
        EXPECT_FALSE(JB2_Symbol_Dict_Get_Decoded(d.dict));
    }
    {
        // a stored bitmap longer than the data left
        Bits b;
        // One symbol of 16 x 4 takes 2 bytes a row, 8 in total, while a single byte follows. Two
        // messages are expected, one about the length and one about the bitmap buffer it was meant
        // for.
        t.Put(b, 4, 4);
        t.Put(b, 2, 16);
        t.Put(b, 2, 0, true);
        t.Put(b, 1, 0);
        b.Align();
        b.bytes += "\x01";
        Decoded d;
        Decode(d, HuffmanDictionary(1, b.bytes));
        EXPECT_EQ(d.result, cJB2_Error_Invalid_Data);
        EXPECT_TRUE(d.msg.lines.Has("Invalid collective bitmap data length for text region instance!"));
        EXPECT_TRUE(d.msg.lines.Has("Error getting collective bitmap buffer!"));
    }
    {
        // more symbols than declared: the missing OOB is tolerated
        Decoded d;
        Bits b;
        t.Put(b, 4, 1);
        t.Put(b, 2, 1);
        // This code stands where the decoder, having its one declared symbol, expects OOB. The
        // bitmap size, the row and the runs after it are regular, so decoding can still end with
        // 0.
        t.Put(b, 2, 1);   // a second width with one symbol declared
        t.Put(b, 1, 0);
        b.Align();
        b.bytes += "\x80";
        t.Put(b, 1, 0);
        t.Put(b, 1, 1);
        Decode(d, HuffmanDictionary(1, b.bytes));
        EXPECT_EQ(d.result, 0);
        EXPECT_TRUE(d.msg.lines.Has("OOB signal at end of last height class is missing!"));
        EXPECT_TRUE(d.msg.lines.Has("Attempting to continue decoding!"));
    }
    // Null arguments are refused with the internal error: a missing dictionary, a missing place
    // for the new decoder, and a missing decoder to run.
    Msg msg;
    JB2_Decoder_Symbol_Dict* dec = nullptr;
    EXPECT_EQ(JB2_Decoder_Symbol_Dict_New(&dec, msg.mem.m, nullptr, 0, msg.m), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Decoder_Symbol_Dict_New(nullptr, msg.mem.m, nullptr, 0, msg.m), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Decoder_Symbol_Dict_Decode(nullptr, msg.mem.m, msg.m), cJB2_Error_Internal);
}

// An arithmetic dictionary (template 0, nominal AT pixels) of one 1 x 1 black symbol whose
// export runs are coded as given (a run of -1 codes OOB).
std::string ArithmeticDictionary(Msg& msg, std::vector<JB2_Long> const& runs)
{
    // Filled by the WriteMem callback while the encoder works. No separate flush call is made, so
    // it is read only after the encoder and the writer have been deleted.
    std::string coded;
    JB2_Write_Data* w = nullptr;
    JB2_Write_Data_New(&w, msg.mem.m, WriteMem, &coded, nullptr);
    JB2_MQ_Encoder* e = nullptr;
    // One MQ encoder codes the integers and the symbol's pixels, because in an arithmetic
    // dictionary they form a single stream. The calls below must follow the order in which the
    // decoder reads: height, width, bitmap, OOB, export runs.
    JB2_MQ_Encoder_New(&e, msg.mem.m, JB2_MQ_CONTEXTS, 0, w, nullptr);
    JB2_MQ_Encoder_Integer(e, JB2_IADH, 1, 0);
    JB2_MQ_Encoder_Integer(e, JB2_IADW, 1, 0);
    JB2_Context_Encoder* ce = nullptr;
    // The context encoder borrows the MQ encoder. Deleting it ends the 1 x 1 bitmap but leaves the
    // MQ encoder usable for the integers that follow.
    JB2_Context_Encoder_New_Using_Existing_MQ(&ce, msg.mem.m, 1, 1, 0, e, nullptr);
    unsigned char const row[4] = {0x80, 0, 0, 0};
    JB2_Context_Encoder_Add_Line(ce, row);
    JB2_Context_Encoder_Delete(&ce, msg.mem.m);
    JB2_MQ_Encoder_Integer(e, JB2_IADW, 0, 1);   // OOB ends the class
    // A negative run is passed as value 0 with the OOB argument set to 1, since the value
    // parameter is unsigned.
    for (JB2_Long r : runs)
        JB2_MQ_Encoder_Integer(e, JB2_IAEX, r < 0 ? 0 : static_cast<JB2_ULong>(r), r < 0 ? 1 : 0);
    // The encoder writes through w, so it has to go first.
    JB2_MQ_Encoder_Delete(&e, msg.mem.m);
    JB2_Write_Data_Delete(&w, msg.mem.m);
    std::string s("\x00\x00", 2);   // SDHUFF 0, SDTEMPLATE 0
    // The four adaptive pixels as x, y pairs: (3, -1), (-3, -1), (2, -2) and (-2, -2). Template 0
    // needs all four, which makes this header 8 bytes longer than the Huffman one.
    for (signed char a : {3, -1, -3, -1, 2, -2, -2, -2})
        s.push_back(static_cast<char>(a));
    // Exported count 1, then new count 1, both big-endian. The length is given explicitly because
    // the text contains zero bytes.
    s += std::string("\x00\x00\x00\x01\x00\x00\x00\x01", 8);
    return s + coded;
}

// Both cases code the same black pixel and differ just in the export runs, so the refusal in the
// second can come only from the runs.
TEST(SymbolDictDecode, ArithmeticExportRunsAndAnOOBRun)
{
    {
        Decoded d;
        Decode(d, ArithmeticDictionary(d.msg, {0, 1}));
        ASSERT_EQ(d.result, 0);
        ASSERT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(d.dict), 1u);
        EXPECT_TRUE(d.Pixel(0, 0, 0));
        EXPECT_EQ(JB2_Symbol_Dict_Get_Exported_Map(d.dict)[0], 0u);
    }
    {
        // OOB is no run length
        Decoded d;
        Decode(d, ArithmeticDictionary(d.msg, {-1}));
        EXPECT_EQ(d.result, cJB2_Error_Invalid_Data);
        EXPECT_TRUE(d.msg.lines.Has("Unable to decode exported symbol bits for dictionary symbol!"));
        // The symbol itself was coded in full, yet the dictionary must not count as decoded until
        // its exports are known too.
        EXPECT_FALSE(JB2_Symbol_Dict_Get_Decoded(d.dict));
    }
}

// Fails the allocation numbered `fail` (from 1) after it is armed.
struct Failing {
    // A fail of 0 means disarmed. The count does not advance then, so allocations made during
    // setup do not shift the numbering.
    int count = 0, fail = 0;
    static void* Alloc(uint64_t n, void* p)
    {
        auto* f = static_cast<Failing*>(p);
        // Just one allocation fails for each arming: with fail at 2 the first passes, the second
        // returns null, and the third passes again as the count has moved on to 3.
        if (f->fail && ++f->count == f->fail)
            return nullptr;
        // The qualified name matters: a plain Alloc here would be this very function, called with
        // a null object.
        return jb2test::Alloc(n, nullptr);
    }
};

// First decodes an all-white class to get symbols 3, 5 and 9 pixels wide, then drives the
// collective bitmap object directly against that dictionary, and last makes it fail at each of its
// allocations.
TEST(CollectiveBitmap, RowsGoToTheSymbolsAndAllocationFailuresAreReported)
{
    Mem scratch;
    Tables t(scratch.m);
    Decoded d;
    std::string const zeros(6, '\0');
    Decode(d, HuffmanDictionary(3, StoredClass(t, 2, {3, 5, 9}, zeros, {0, 3})));
    ASSERT_EQ(d.result, 0);
    // The class again over other bytes, row 1 only.
    std::string const rows("\x00\x00\x00"
                           "\xFF\xFF\x80", 6);
    // Points into rows, which therefore has to stay alive and unchanged for as long as data is in
    // use. Row 1 holds 8 + 8 + 1 = 17 set bits, exactly the class width.
    auto const* data = reinterpret_cast<unsigned char const*>(rows.data());
    JB2_Decoder_Collective_Bitmap* cb = nullptr;
    ASSERT_EQ(JB2_Decoder_Collective_Bitmap_New(&cb, d.msg.mem.m, 17, 2, 0, 3, data, 6, 0, d.msg.m), 0);
    EXPECT_EQ(JB2_Decoder_Collective_Bitmap_Line_To_Symbols(cb, d.dict, 1), 0);
    for (JB2_ULong k = 0; k < 3; ++k)
        for (JB2_ULong x = 0; x < d.Symbol(k)->ulWidth; ++x)
            EXPECT_TRUE(d.Pixel(k, x, 1)) << k << " " << x;
    // The bitmap has rows 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(JB2_Decoder_Collective_Bitmap_Line_To_Symbols(cb, d.dict, 2), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Decoder_Collective_Bitmap_Delete(&cb, d.msg.mem.m), 0);
    EXPECT_EQ(cb, nullptr);
    // A row narrower than the class's symbols.
    ASSERT_EQ(JB2_Decoder_Collective_Bitmap_New(&cb, d.msg.mem.m, 16, 2, 0, 3, data, 6, 0, d.msg.m), 0);
    // The symbols need 3 + 5 + 9 = 17 pixels and the row has 16, so the third symbol would lack
    // its last pixel.
    EXPECT_EQ(JB2_Decoder_Collective_Bitmap_Line_To_Symbols(cb, d.dict, 0), cJB2_Error_Internal);
    JB2_Decoder_Collective_Bitmap_Delete(&cb, d.msg.mem.m);
    EXPECT_EQ(JB2_Decoder_Collective_Bitmap_New(&cb, d.msg.mem.m, 17, 2, 0, 3, nullptr, 6, 0, d.msg.m),
              cJB2_Error_Internal);

    // The object, the row and the copy of the bytes, in that order.
    char const* const messages[] = {"Unable to allocate height class collective bitmap decoder object!",
                                    "Unable to allocate height class collective bitmap line buffer!",
                                    "Unable to allocate height class collective bitmap data buffer!"};
    for (int k = 0; k < 3; ++k) {
        // A new allocator and memory object for each round, so the count starts from 0 each time.
        Failing f;
        JB2_Memory* m = nullptr;
        ASSERT_EQ(JB2_Memory_New(&m, Failing::Alloc, &f, Free, nullptr), 0);
        Messages lines;
        JB2_Message* msg = nullptr;
        JB2_Message_New(&msg, m, Collect, &lines);
        // Armed only after the memory and message objects exist. The next allocation is then
        // number 1, and k + 1 picks the one that messages[k] reports.
        f.fail = k + 1;
        EXPECT_EQ(JB2_Decoder_Collective_Bitmap_New(&cb, m, 17, 2, 0, 3, data, 6, 0, msg), cJB2_Error_Out_Of_Memory);
        EXPECT_EQ(cb, nullptr);
        EXPECT_TRUE(lines.Has(messages[k])) << messages[k];
        // Has looks for the text alone; this loop also requires the same line to carry the warning
        // level.
        bool warned = false;
        for (auto const& l : lines.lines)
            warned = warned || (l.second == messages[k] && l.first == cJB2_Message_Warning);
        EXPECT_TRUE(warned) << messages[k];
        // Disarmed before cleaning up, so the injected failure is confined to the call under test.
        f.fail = 0;
        JB2_Message_Delete(&msg, m);
        JB2_Memory_Delete(&m);
    }
}

// ---- Fields and counts set by the caller ---------------------------------------------------------

// A dictionary segment of its own (number n), deleted with the holder.
struct Dict {
    // The memory object given to the constructor must outlive the holder, as the segment is
    // deleted in the destructor.
    JB2_Segment* seg = nullptr;
    JB2_Symbol_Dict* d = nullptr;
    Dict(JB2_Memory* m, JB2_ULong n)
    {
        JB2_Segment_New_Create(&seg, m, n, 0, nullptr);
        d = JB2_Segment_Symbol_Dict_Get_Dictionary(seg);
    }
    ~Dict() { JB2_Segment_Delete(&seg); }
};

TEST(SymbolDictFields, EachFlagTakesItsValuesAndRefusesTheRest)
{
    // Each row pairs a setter with its getter and the values it takes, so that one loop applies
    // the same checks to the lot. The height and width selectors skip 2: their two-bit field
    // allows 0, 1 and 3.
    struct {
        char const* name;
        JB2_Error (*set)(JB2_Symbol_Dict*, JB2_ULong);
        JB2_ULong (*get)(JB2_Symbol_Dict const*);
        std::vector<JB2_ULong> accepted;
        bool header; // the value changes the header's length
    } const fields[] = {
        {"template", JB2_Symbol_Dict_Set_Template, JB2_Symbol_Dict_Get_Template, {0, 1, 2, 3}, true},
        {"refinement template", JB2_Symbol_Dict_Set_RTemplate, JB2_Symbol_Dict_Get_RTemplate, {0, 1}, true},
        {"refinement/aggregate", JB2_Symbol_Dict_Set_Ref_Agg_Flag, JB2_Symbol_Dict_Get_Ref_Agg_Flag, {0, 1}, true},
        {"Huffman", JB2_Symbol_Dict_Set_Huff_Flag, JB2_Symbol_Dict_Get_Huff_Flag, {0, 1}, true},
        {"context used", JB2_Symbol_Dict_Set_Coding_Context_Used, JB2_Symbol_Dict_Get_Coding_Context_Used, {0, 1},
         false},
        {"context retained", JB2_Symbol_Dict_Set_Coding_Context_Retained,
         JB2_Symbol_Dict_Get_Coding_Context_Retained, {0, 1}, false},
        {"aggregate instances table", JB2_Symbol_Dict_Set_Huff_Agg_Inst_Flag, JB2_Symbol_Dict_Get_Huff_Agg_Inst_Flag,
         {0, 1}, false},
        {"bitmap size table", JB2_Symbol_Dict_Set_Huff_Size_Flag, JB2_Symbol_Dict_Get_Huff_Size_Flag, {0, 1}, false},
        {"height table", JB2_Symbol_Dict_Set_Huff_Height_Flag, JB2_Symbol_Dict_Get_Huff_Height_Flag, {0, 1, 3},
         false},
        {"width table", JB2_Symbol_Dict_Set_Huff_Width_Flag, JB2_Symbol_Dict_Get_Huff_Width_Flag, {0, 1, 3}, false},
    };
    Mem mem;
    for (auto const& f : fields) {
        SCOPED_TRACE(f.name);
        Dict x(mem.m, 1);
        ASSERT_NE(x.d, nullptr);
        EXPECT_EQ(f.get(x.d), 0u) << "every flag is 0 when made";
        JB2_ULong last = 0;
        // 1 comes before 0 to show that a set flag can be cleared again. 256 and 0xFFFFFFFF would
        // look like 0 and 255 if a value were cut to a byte before being checked.
        for (JB2_ULong v : std::vector<JB2_ULong>{1, 0, 2, 3, 4, 255, 256, 0xFFFFFFFFull}) {
            bool const ok = std::find(f.accepted.begin(), f.accepted.end(), v) != f.accepted.end();
            // Taken before the call, so that a refused value, or a flag that does not affect the
            // header, can be shown to leave the length alone.
            JB2_ULong const length = x.d->ulHeaderLength;
            EXPECT_EQ(f.set(x.d, v), ok ? cJB2_Error_OK : cJB2_Error_Internal) << v;
            if (ok)
                last = v;
            // A refused value must leave the last accepted one in place. For the height table the
            // getter gives 1, 0, 0, 3 and then stays at 3 for the remaining values.
            EXPECT_EQ(f.get(x.d), last) << "after " << v;
            if (!f.header || !ok) {
                EXPECT_EQ(x.d->ulHeaderLength, length) << v;
            }
        }
        EXPECT_EQ(f.set(nullptr, 0), cJB2_Error_Internal);
        EXPECT_EQ(f.get(nullptr), 0u);
    }
}

// The flags 0x13DF from the low end: Huffman 1, aggregation 1, height 11, width 01, size 1,
// instances 1, the two context bits 1 and 1, template 00, refinement template 1.
TEST(SymbolDictFields, GettersGiveWhatTheHeaderSaid)
{
    // SDHUFF, SDREFAGG, SDHUFFDH 3, SDHUFFDW 1, SDHUFFBMSIZE, SDHUFFAGGINST, both context
    // flags; then SDRAT is not read (SDRTEMPLATE 1) and the two counts.
    Mem mem;
    Dict x(mem.m, 1);
    // The explicit length of 10 is needed: without it the string would end at the first zero byte
    // and lose the counts.
    std::string const header("\x13\xDF"
                             "\x00\x00\x00\x00"
                             "\x00\x00\x00\x00",
                             10);
    JB2_ULong n = 0;
    ASSERT_EQ(JB2_Segment_Store_Data(x.seg, 0, header.size(), &n, reinterpret_cast<unsigned char const*>(header.data())),
              0);
    ASSERT_EQ(JB2_Symbol_Dict_Read_and_Parse(x.d, mem.m, nullptr), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Huff_Flag(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Ref_Agg_Flag(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Huff_Height_Flag(x.d), 3u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Huff_Width_Flag(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Huff_Size_Flag(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Huff_Agg_Inst_Flag(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Coding_Context_Used(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Coding_Context_Retained(x.d), 1u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_RTemplate(x.d), 1u);
    // Two bytes of flags and two counts of 4. Neither kind of AT pixel is present, because the
    // dictionary is Huffman coded and uses refinement template 1.
    EXPECT_EQ(x.d->ulHeaderLength, 10u);
    // The height flag set here chooses the table: B.5 for 1, a referred table for 3,
    // which this dictionary lacks.
    JB2_Huffman_Table* t = nullptr;
    Msg msg;
    EXPECT_EQ(JB2_Symbol_Dict_Create_Huffman_Table(x.d, mem.m, JB2_SD_HUFF_DH, &t, msg.m), cJB2_Error_Huffman_Table);
    // (reported in lines of at most 67 characters)
    EXPECT_TRUE(msg.lines.Has("Failure getting user defined huffman table used by symbol"));
    EXPECT_TRUE(msg.lines.Has("dictionary!"));
    // The table is chosen from the field's present value, so changing it after parsing is enough;
    // the stored header bytes still say 3.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Huff_Height_Flag(x.d, 1), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Create_Huffman_Table(x.d, mem.m, JB2_SD_HUFF_DH, &t, nullptr), 0);
    ASSERT_NE(t, nullptr);
    JB2_Huffman_Table* b5 = nullptr;
    // Index 4 is B.5, since the standard tables are numbered from 0 here.
    ASSERT_EQ(JB2_Huffman_Table_New_Standard(&b5, mem.m, 4, nullptr), 0);
    // Values below 1 tell B.5 from B.4, which starts at 1: with the wrong table the lookup of -2
    // would already fail.
    for (JB2_Long v : {-2, 0, 7, 100}) {
        JB2_Huffman_Entry const* e1 = nullptr;
        JB2_Huffman_Entry const* e2 = nullptr;
        ASSERT_EQ(JB2_Huffman_Table_Find_Entry(t, v, 0, &e1), 0) << v;
        ASSERT_EQ(JB2_Huffman_Table_Find_Entry(b5, v, 0, &e2), 0) << v;
        EXPECT_EQ(e1->ulPrefixCode, e2->ulPrefixCode) << v;
        EXPECT_EQ(e1->ucPrefixLength, e2->ucPrefixLength) << v;
    }
    // The created table belongs to the caller, like the standard one made for comparison.
    JB2_Huffman_Table_Delete(&t, mem.m);
    JB2_Huffman_Table_Delete(&b5, mem.m);
}

TEST(SymbolDictCounts, TheMapAndTheNewSymbolsAreReplacedWhole)
{
    Msg msg;
    JB2_Memory* m = msg.mem.m;
    Dict x(m, 1);
    // Exported: n zeroed entries, replaced by the next call; 0 leaves no map.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 3, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(x.d), 3u);
    JB2_ULong* map = JB2_Symbol_Dict_Get_Exported_Map(x.d);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0] | map[1] | map[2], 0u);
    // A mark that must vanish: were the old map grown or copied, the 7 would still be at index 1
    // after the next call.
    map[1] = 7;
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 5, msg.m), 0);
    map = JB2_Symbol_Dict_Get_Exported_Map(x.d);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(map[k], 0u) << k;
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 0, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(x.d), 0u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Exported_Map(x.d), nullptr);

    // New: n fresh symbols, which the count, the lookups and the code length follow.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 4, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(x.d), 4u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(x.d), 4u);
    // Four symbols need codes of 2 bits.
    EXPECT_EQ(JB2_Symbol_Dict_Get_Length_Symbol_Codes(x.d), 2u);
    JB2_Symbol* sym = nullptr;
    ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 3, &sym), 0);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->ulWidth, 0u);
    EXPECT_EQ(sym->ulUsedCount, 0u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 4, &sym), cJB2_Error_Internal);
    // Shrinking works like growing: index 1 was valid a moment ago and is now refused.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 1, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Length_Symbol_Codes(x.d), 0u) << "one symbol needs no code";
    EXPECT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 1, &sym), cJB2_Error_Internal);
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 0, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(x.d), 0u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 0, &sym), cJB2_Error_Internal);

    // Refused: no dictionary, or a count the header's 32 bits cannot hold; the dictionary
    // keeps what it had.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 2, msg.m), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 2, msg.m), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(nullptr, m, 1, msg.m), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(nullptr, m, 1, msg.m), cJB2_Error_Internal);
    // 0x100000000 is one more than the largest 32-bit count.
    EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 0x100000000ull, msg.m), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 0x100000000ull, msg.m), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(x.d), 2u);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(x.d), 2u);

    // A map larger than the allocator gives: a warning, and the old map stays.
    EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x.d, m, 1ull << 28, msg.m), cJB2_Error_Out_Of_Memory);
    bool warned = false;
    for (auto const& l : msg.lines.lines)
        warned = warned ||
                 (l.second == "Failure setting number of exported symbols in dictionary!" && l.first == cJB2_Message_Warning);
    EXPECT_TRUE(warned);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Exported_Symbols(x.d), 2u);
    EXPECT_NE(JB2_Symbol_Dict_Get_Exported_Map(x.d), nullptr);
}

// Making three new symbols takes several allocations, and the first, second and third are failed
// in turn. Whichever fails, what was already made has to be given back and the two old symbols
// kept.
TEST(SymbolDictCounts, NewSymbolsThatCannotBeMadeLeaveTheOldOnes)
{
    for (int fail = 1; fail <= 3; ++fail) {
        SCOPED_TRACE(fail);
        Failing f;
        JB2_Memory* m = nullptr;
        ASSERT_EQ(JB2_Memory_New(&m, Failing::Alloc, &f, Free, nullptr), 0);
        {
            // The inner block ends before the memory object is deleted, so the dictionary is
            // destroyed while its memory still exists.
            Dict x(m, 1);
            ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 2, nullptr), 0);
            JB2_Symbol* before = nullptr;
            ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 1, &before), 0);
            f.fail = fail;
            EXPECT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x.d, m, 3, nullptr), cJB2_Error_Out_Of_Memory);
            f.fail = 0;
            EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_New_Symbols(x.d), 2u);
            JB2_Symbol* after = nullptr;
            ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(x.d, 1, &after), 0);
            // The same pointer as before shows that the old symbol was kept, not rebuilt with
            // equal content.
            EXPECT_EQ(after, before);
        }
        JB2_Memory_Delete(&m);
    }
}

TEST(SymbolDictCounts, SymbolsAreNumberedAcrossTheReferredDictionaries)
{
    // Two referred dictionaries exporting 3 and 2 of their new symbols, and 5 new symbols:
    // 10 available, codes of 4 bits; available 4 is exported symbol 1 of the second.
    Mem mem;
    JB2_Memory* m = mem.m;
    // Declared after the memory and in this order, so own, which refers to the other two, is
    // destroyed first.
    Dict first(m, 1), second(m, 2), own(m, 3);
    for (auto [x, count] : {std::pair{&first, 3}, std::pair{&second, 2}}) {
        ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(x->d, m, 4, nullptr), 0);
        ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(x->d, m, count, nullptr), 0);
        // the last ones exported
        for (int k = 0; k < count; ++k)
            JB2_Symbol_Dict_Get_Exported_Map(x->d)[k] = static_cast<JB2_ULong>(4 - count + k);
        // Turns the numbers in the map into symbols, so it has to run after the map is filled.
        ASSERT_EQ(_JB2_Symbol_Dict_Resolve_Exports(x->d, m, nullptr), 0);
    }
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(own.d, m, 5, nullptr), 0);
    // The number of references is set first, as it provides the slots the next two calls fill.
    ASSERT_EQ(JB2_Segment_Set_Number_Of_Referred_To_Segments(own.seg, 2, nullptr), 0);
    ASSERT_EQ(JB2_Segment_Set_Referred_To_Segment(own.seg, 0, first.seg), 0);
    ASSERT_EQ(JB2_Segment_Set_Referred_To_Segment(own.seg, 1, second.seg), 0);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Available_Symbols(own.d), 10u);
    // 3 bits reach 8 symbols and 4 bits reach 16, so 10 symbols need 4.
    EXPECT_EQ(JB2_Symbol_Dict_Get_Length_Symbol_Codes(own.d), 4u);
    // 13 is 4 + 4 + 5: the referred dictionaries count with their new symbols here, not just with
    // their exports.
    EXPECT_EQ(JB2_Symbol_Dict_Get_Number_Of_Candidate_Symbols(own.d), 13u);
    JB2_Symbol* got = nullptr;
    JB2_Symbol* want = nullptr;
    // Numbers 0 to 2 are the first dictionary's exports and 3 to 4 the second's, so 4 is the
    // second's export 1, which its map sends to new symbol 3.
    ASSERT_EQ(JB2_Symbol_Dict_Get_Available_Symbol(own.d, 4, &got), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(second.d, 3, &want), 0);
    EXPECT_EQ(got, want);
    // The dictionary's own new symbols come last, at 5 to 9, so 9 is its new symbol 4 and 10 is
    // past the end.
    ASSERT_EQ(JB2_Symbol_Dict_Get_Available_Symbol(own.d, 9, &got), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(own.d, 4, &want), 0);
    EXPECT_EQ(got, want);
    EXPECT_EQ(JB2_Symbol_Dict_Get_Available_Symbol(own.d, 10, &got), cJB2_Error_Internal);

    // Without the second, available 4 is new symbol 1.
    ASSERT_EQ(JB2_Segment_Set_Number_Of_Referred_To_Segments(own.seg, 1, nullptr), 0);
    ASSERT_EQ(JB2_Segment_Set_Referred_To_Segment(own.seg, 0, first.seg), 0);
    // With three referred exports left, the own symbols start at 3, and 4 - 3 = 1.
    ASSERT_EQ(JB2_Symbol_Dict_Get_Available_Symbol(own.d, 4, &got), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(own.d, 1, &want), 0);
    EXPECT_EQ(got, want);

    // New symbols made again drop the exports resolved over the old ones.
    ASSERT_EQ(JB2_Symbol_Dict_Set_Number_Of_New_Symbols(first.d, m, 4, nullptr), 0);
    // The lookup is refused rather than handing out a symbol that has been replaced.
    EXPECT_EQ(JB2_Symbol_Dict_Get_Exported_Symbol(first.d, 0, &got), cJB2_Error_Internal);
    // The map outlived the change of symbols, so resolving again is enough: export 0 still names
    // new symbol 1, now one of the fresh ones.
    ASSERT_EQ(_JB2_Symbol_Dict_Resolve_Exports(first.d, m, nullptr), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_Exported_Symbol(first.d, 0, &got), 0);
    ASSERT_EQ(JB2_Symbol_Dict_Get_New_Symbol(first.d, 1, &want), 0);
    EXPECT_EQ(got, want);
}

} // namespace
