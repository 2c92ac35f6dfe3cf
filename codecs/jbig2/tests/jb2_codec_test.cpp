// The codec's pieces on their own: messages, memory, readers, caches, the bit reader, the MQ
// coder, row primitives, Huffman tables, segment headers, files, the document interface, and
// the refusals that keep crafted input from running away.
#include "jb2_internal.h"
#include "jb2_internal_testutil.h"

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace jb2test;

namespace {

TEST(Messages, LinesAreCutAt67CharactersAndReportsClose)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {std::string(67, 'a'), {std::string(67, 'a')}},
        {std::string(60, 'a') + " " + std::string(7, 'b'), {std::string(60, 'a') + " " + std::string(7, 'b')}},
        {std::string(60, 'a') + " " + std::string(7, 'b'), {}},
        {std::string(100, 'x'), {std::string(67, 'x'), std::string(33, 'x')}},
    };
    {
        Msg msg;
        // The text is 50 + 1 + 17 = 68 characters, one more than a line holds. The cut falls on
        // the space, which is dropped, so lines of 50 and 17 arrive instead of a word split at 67.
        std::string const t = std::string(50, 'a') + " " + std::string(17, 'b');
        JB2_Message_Set(msg.m, 11, "%s", t.c_str());
        ASSERT_EQ(msg.lines.lines.size(), 2u);
        EXPECT_EQ(msg.lines.lines[0].second, std::string(50, 'a'));
        EXPECT_EQ(msg.lines.lines[1].second, std::string(17, 'b'));
    }
    // 67 characters still fit on one line. 100 characters without a space give no word boundary to
    // cut at, so they are split hard into 67 and 33.
    for (auto const& c : {cases[0], cases[3]}) {
        Msg msg;
        JB2_Message_Set(msg.m, 1, "%s", c.text.c_str());
        ASSERT_EQ(msg.lines.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(msg.lines.lines[i].second, c.lines[i]);
    }
    Msg msg;
    // One report arrives as two deliveries with the same number 91: the formatted text, then an
    // empty line that closes the report.
    _JB2_Report(msg.m, cJB2_Message_Error, "Unable to %s!", "go on");
    ASSERT_EQ(msg.lines.lines.size(), 2u);
    EXPECT_EQ(msg.lines.lines[0], (std::pair<uint64_t, std::string>(91, "Unable to go on!")));
    EXPECT_EQ(msg.lines.lines[1], (std::pair<uint64_t, std::string>(91, "")));
    // without a message object nothing is delivered and nothing fails
    _JB2_Report(nullptr, cJB2_Message_Error, "dropped");
}

TEST(Memory, ReallocOnlyGrowsAndClearsTheNewBytes)
{
    Mem mem;
    auto* p = static_cast<unsigned char*>(JB2_Memory_Alloc(mem.m, 4));
    std::memset(p, 7, 4);
    // A null result here means nothing had to grow, not that memory ran out. Equal and smaller
    // sizes both leave p valid, which is why it can be passed in again below.
    EXPECT_EQ(JB2_Memory_Realloc(mem.m, p, 4, 4), nullptr);
    EXPECT_EQ(JB2_Memory_Realloc(mem.m, p, 4, 2), nullptr);
    // Growing from 4 to 8 moves the four sevens to a new block and zeroes the four bytes behind
    // them. From here on only q may be used.
    auto* q = static_cast<unsigned char*>(JB2_Memory_Realloc(mem.m, p, 4, 8)); // p is freed
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(q), 8), std::string("\7\7\7\7\0\0\0\0", 8));
    // The free call takes the address of the pointer and clears it. That is how the second call
    // can notice there is nothing to release and report cJB2_Error_Free instead of freeing twice.
    EXPECT_EQ(JB2_Memory_Free(mem.m, &q), 0);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(JB2_Memory_Free(mem.m, &q), cJB2_Error_Free);
    EXPECT_EQ(JB2_Memory_Alloc(mem.m, 0), nullptr);
}

TEST(Readers, MarkerSearchAndPrinting)
{
    Mem mem;
    std::string const data("\x01\xFF\xFF\xAC\x05", 5);
    JB2_Read_Data* r;
    ASSERT_EQ(JB2_Read_Data_New(&r, mem.m, ReadMem, const_cast<std::string*>(&data), nullptr), 0);
    static const unsigned char mq[2] = {0xFF, 0xAC}, none[2] = {0x12, 0x34};
    JB2_ULong len = 0;
    // The length counts through the end of the marker: FF AC sits at offsets 2 and 3, so the
    // result is 4. The FF at offset 1 is followed by another FF, which must itself be tried as the
    // start of the marker.
    EXPECT_EQ(JB2_Read_Data_Find_Marker(r, mq, 0, &len), 0);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(JB2_Read_Data_Find_Marker(r, none, 0, &len), cJB2_Error_Read);
    EXPECT_EQ(JB2_Read_Data_Find_Marker(r, mq, 0xFFFFFFFFull, &len), cJB2_Error_Internal);
    JB2_ULong v;
    // The integer readers return the number of bytes they read, not an error code, so success here
    // is 2.
    EXPECT_EQ(JB2_Read_Data_UShort(r, &v, 1), 2u);
    EXPECT_EQ(v, 0xFFFFu);
    // Four bytes are needed from offset 2, but only offsets 2, 3 and 4 exist. A short read yields
    // 0 and no partial value is reported.
    EXPECT_EQ(JB2_Read_Data_ULong(r, &v, 2), 0u);
    JB2_Read_Data_Delete(&r, mem.m);

    // a writer that takes fewer bytes than formatted
    struct Short {
        static uint64_t W(const unsigned char*, uint64_t, uint64_t n, void*) { return n - 1; }
    };
    JB2_Write_Data* w;
    ASSERT_EQ(JB2_Write_Data_New(&w, mem.m, Short::W, nullptr, nullptr), 0);
    JB2_ULong written = 0;
    // "12 obj" is 6 characters and the writer admits to 5. The call fails, yet the count still
    // tells the caller how much went out.
    EXPECT_EQ(JB2_Write_Data_Print(w, 0, &written, "%d %s", 12, "obj"), cJB2_Error_Write);
    EXPECT_EQ(written, 5u);
    // The writer would have claimed 1099 of these 1100 bytes. A count of 0 shows that the text is
    // refused before the writer is called.
    std::string const huge(1100, 'x');
    EXPECT_EQ(JB2_Write_Data_Print(w, 0, &written, "%s", huge.c_str()), cJB2_Error_Write);
    EXPECT_EQ(written, 0u);
    JB2_Write_Data_Delete(&w, mem.m);
}

// A reader callback that logs the offset and size of each request before serving it from memory.
// The offsets are those of the source, so they include the start of the location.
struct Counted {
    std::string data;
    std::vector<std::pair<uint64_t, uint64_t>> reads;
    static uint64_t R(unsigned char* b, uint64_t off, uint64_t n, void* p)
    {
        auto* c = static_cast<Counted*>(p);
        c->reads.emplace_back(off, n);
        return ReadMem(b, off, n, &c->data);
    }
};

TEST(Caches, FetchOnlyWhatReadsNeedInBlocks)
{
    Mem mem;
    Counted src;
    for (int i = 0; i < 9000; ++i)
        src.data.push_back(static_cast<char>(i * 7));
    JB2_Read_Data* r;
    JB2_Location* loc;
    JB2_Read_Data_New(&r, mem.m, Counted::R, &src, nullptr);
    JB2_Location_New(&loc, mem.m, nullptr);
    // The location starts at source byte 100 and is 8000 bytes long. Cache offsets are relative to
    // it, so cache offset 0 is source byte 100.
    JB2_Location_Set(loc, 100, 8000);
    JB2_Cache* c;
    ASSERT_EQ(JB2_Cache_New(&c, mem.m, cJB2_Cache_Style_Memory, 0, loc, r, nullptr, nullptr), 0);
    unsigned char buf[64];
    JB2_ULong got;
    ASSERT_EQ(JB2_Cache_Read(c, mem.m, 5000, 10, &got, buf), 0);
    EXPECT_EQ(got, 10u);
    ASSERT_EQ(src.reads.size(), 1u);
    // Offset 5000 lies in the 1024-byte block that starts at 4096. The fetch begins at that block,
    // not at the requested byte, and stops at the end of the request: 914 bytes from source offset
    // 4196.
    EXPECT_EQ(src.reads[0], (std::pair<uint64_t, uint64_t>(100 + 4096, 5010 - 4096)));
    EXPECT_EQ(c->ulBlockCount, 32u);
    // Cache offset 5000 plus the location's 100 is source byte 5100.
    EXPECT_EQ(static_cast<char>(buf[0]), src.data[5100]);
    src.reads.clear();
    ASSERT_EQ(JB2_Cache_Read(c, mem.m, 100, 4, &got, buf), 0);
    ASSERT_EQ(src.reads.size(), 1u);
    // Offset 100 falls in block 0, which is fetched whole although the read ends at 104. Blocks 1
    // to 3 stay untouched because nothing has asked for them.
    EXPECT_EQ(src.reads[0], (std::pair<uint64_t, uint64_t>(100, 1024)));
    // past the location's length: fewer bytes, no error
    ASSERT_EQ(JB2_Cache_Read(c, mem.m, 7990, 40, &got, buf), 0);
    // The location ends at 8000, so only 7990 to 7999 can be delivered. Callers have to look at
    // the count, since the return value does not tell a short read from a full one.
    EXPECT_EQ(got, 10u);
    JB2_Cache_Delete(&c, mem.m);

    ASSERT_EQ(JB2_Cache_New(&c, mem.m, cJB2_Cache_Style_Direct, 0, loc, r, nullptr, nullptr), 0);
    EXPECT_EQ(JB2_Cache_Write(c, mem.m, 0, 4, &got, buf), cJB2_Error_Read_Only);
    JB2_Cache_Delete(&c, mem.m);
    // Without a location and a reader the memory cache starts empty and grows by being written to.
    ASSERT_EQ(JB2_Cache_New(&c, mem.m, cJB2_Cache_Style_Memory, 0, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(JB2_Cache_Write(c, mem.m, 0, 4, &got, buf), 0);
    // One block is enough for offset 0. Offset 1024 is the first byte of block 1 and takes the
    // table to 32 entries, and offset 32 * 1024 needs block 32, one past that table, which takes
    // it to 64.
    EXPECT_EQ(c->ulBlockCount, 1u);
    ASSERT_EQ(JB2_Cache_Write(c, mem.m, 1024, 4, &got, buf), 0);
    EXPECT_EQ(c->ulBlockCount, 32u);
    ASSERT_EQ(JB2_Cache_Write(c, mem.m, 32 * 1024, 4, &got, buf), 0);
    EXPECT_EQ(c->ulBlockCount, 64u);
    JB2_Cache_Delete(&c, mem.m);
    JB2_Location_Delete(&loc, mem.m);
    JB2_Read_Data_Delete(&r, mem.m);
}

TEST(BitReader, MostSignificantFirstAndBounds)
{
    Mem mem;
    unsigned char const bytes[4] = {0xA5, 0x3C, 0xFF, 0x01};
    JB2_Read_Bit_Buffer* b;
    ASSERT_EQ(JB2_Read_Bit_Buffer_New(&b, mem.m, bytes, 4, nullptr), 0);
    JB2_ULong v;
    // A request must be for 1 to 32 bits; zero is refused as well as 33, so a caller with an
    // optional field has to skip the call itself.
    EXPECT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 0), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 33), cJB2_Error_Internal);
    // 0xA5 is 10100101 in binary, so its first three bits are 101, which is 5.
    ASSERT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 3), 0);
    EXPECT_EQ(v, 5u);
    const unsigned char* next;
    JB2_ULong left;
    // A byte that has been started counts as used: after 3 bits the position is already the second
    // byte, with 3 whole bytes left. The bit position itself does not move, as the next read
    // shows.
    JB2_Read_Bit_Buffer_Get(b, &next, &left);
    EXPECT_EQ(next, bytes + 1);
    EXPECT_EQ(left, 3u);
    // The 21 bits are the five left in 0xA5 (00101) followed by all of 0x3C and 0xFF, which makes
    // 0x053CFF.
    ASSERT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 21), 0);
    EXPECT_EQ(v, 0x053CFFu);
    // The refusal must not consume anything, because the next call still gets the last 8 bits.
    EXPECT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 9), cJB2_Error_Internal); // 8 left
    ASSERT_EQ(JB2_Read_Bit_Buffer_Get_Bits(b, &v, 8), 0);
    EXPECT_EQ(v, 1u);
    JB2_Read_Bit_Buffer_Delete(&b, mem.m);
}

TEST(MQ, CodesTheTestSequenceAndRoundTrips)
{
    // the encoder test sequence of T.88 H.2 in one context
    static const unsigned char in[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                         0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                         0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    static const unsigned char coded[30] = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                            0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                            0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
    Msg msg;
    std::string out;
    JB2_Write_Data* w;
    JB2_Write_Data_New(&w, msg.mem.m, WriteMem, &out, nullptr);
    JB2_MQ_Encoder* e;
    ASSERT_EQ(JB2_MQ_Encoder_New(&e, msg.mem.m, JB2_MQ_CONTEXTS, 0, w, nullptr), 0);
    // The 32 input bytes are fed as 256 decisions, the top bit of each byte first. All of them go
    // to context 0, so the output depends on one adapting probability state.
    for (int i = 0; i < 256; ++i)
        JB2_MQ_Encoder_Store_Bit(e, 0, (in[i / 8] >> (7 - i % 8)) & 1);
    // Deleting the encoder finishes the stream, so the output is complete only after this call.
    // Its result has to be checked like that of a write.
    ASSERT_EQ(JB2_MQ_Encoder_Delete(&e, msg.mem.m), 0);
    EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(coded), 30));
    JB2_MQ_Decoder* d;
    ASSERT_EQ(JB2_MQ_Decoder_New(&d, msg.mem.m, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, coded, 30, msg.m), 0);
    EXPECT_TRUE(msg.lines.lines.empty());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(JB2_MQ_Decoder_Get_Bit(d, 0), (in[i / 8] >> (7 - i % 8)) & 1) << i;
    JB2_ULong m, s;
    // An integer needs a valid context base. 6656 is 13 * 512, and 513 is one past a multiple of
    // 512; both are refused before a bit is decoded.
    EXPECT_EQ(JB2_MQ_Decoder_Integer(d, 6656, &m, &s), cJB2_Error_Internal);
    EXPECT_EQ(JB2_MQ_Decoder_Integer(d, 513, &m, &s), cJB2_Error_Internal);
    // The code length of a symbol ID is limited too: 0 and 20 are refused, while 9 is used further
    // down.
    EXPECT_EQ(JB2_MQ_Decoder_Integer_IAID(d, &m, 0), cJB2_Error_Internal);
    EXPECT_EQ(JB2_MQ_Decoder_Integer_IAID(d, &m, 20), cJB2_Error_Internal);
    JB2_MQ_Decoder_Delete(&d, msg.mem.m);
    // without the final marker: two warnings, then decoding anyway
    ASSERT_EQ(JB2_MQ_Decoder_New(&d, msg.mem.m, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE, coded, 28, msg.m), 0);
    // Passing 28 instead of 30 cuts off exactly the closing FF AC. The decoder is still created,
    // so the missing marker shows up only in the messages.
    EXPECT_TRUE(msg.lines.Has("MQ stream should end with 0xff 0xac!"));
    EXPECT_TRUE(msg.lines.Has("Attempting to decode anyway!"));
    JB2_MQ_Decoder_Delete(&d, msg.mem.m);

    // integers of every range, both signs, OOB; an encoder without decisions writes nothing
    out.clear();
    ASSERT_EQ(JB2_MQ_Encoder_New(&e, msg.mem.m, JB2_MQ_CONTEXTS, 0, w, nullptr), 0);
    ASSERT_EQ(JB2_MQ_Encoder_Delete(&e, msg.mem.m), 0);
    EXPECT_TRUE(out.empty());
    // These are the first and last values of each coding range: 0 to 3, 4 to 19, 20 to 83, 84 to
    // 339, 340 to 4435, and from 4436 up. The range 4 to 19, for example, holds 16 values in 4
    // bits. The largest value, 4436 + 0xFFFFFFFF, does not fit 32 bits, so magnitudes need the
    // wider type.
    std::vector<JB2_Long> const values = {0, 3, 4, 19, 20, 83, 84, 339, 340, 4435, 4436, 4436 + 0xFFFFFFFFll,
                                          -1, -3, -4, -19, -20, -83, -84, -339, -340, -4435, -4436};
    ASSERT_EQ(JB2_MQ_Encoder_New(&e, msg.mem.m, JB2_MQ_CONTEXTS, 0, w, nullptr), 0);
    for (JB2_Long v : values)
        ASSERT_EQ(JB2_MQ_Encoder_Integer(e, JB2_IADS, static_cast<JB2_ULong>(v < 0 ? -v : v), v < 0), 0);
    // Magnitude 0 with the sign set cannot be a number, so the coding uses it for OOB. This is why
    // the list above holds 0 only once.
    JB2_MQ_Encoder_Integer(e, JB2_IADS, 0, 1);
    JB2_MQ_Encoder_Integer_IAID(e, 77, 9);
    // A cheap repeatable pattern: the unsigned product wraps by definition, and one bit of it is
    // taken as the decision. Spreading it over 97 contexts makes them adapt separately. The
    // decoding loop has to use the same formula and the same order.
    for (int i = 0; i < 40000; ++i)
        JB2_MQ_Encoder_Store_Bit(e, JB2_MQ_GENERIC_BASE + (i % 97), (i * 2654435761u >> 13) & 1);
    ASSERT_EQ(JB2_MQ_Encoder_Delete(&e, msg.mem.m), 0);
    // Guards the test itself: the stream has to be longer than 1024 bytes for the round trip to
    // cover long output.
    ASSERT_GT(out.size(), 1024u);
    EXPECT_EQ(out.substr(out.size() - 2), "\xFF\xAC");
    ASSERT_EQ(JB2_MQ_Decoder_New(&d, msg.mem.m, JB2_MQ_CONTEXTS, JB2_MQ_IAID_BASE,
                                 reinterpret_cast<const unsigned char*>(out.data()), out.size(), nullptr),
              0);
    // Decoding has to repeat the encoder's calls in the same order with the same contexts. The
    // contexts adapt with each decision, so one skipped or swapped call would spoil everything
    // after it.
    for (JB2_Long v : values) {
        ASSERT_EQ(JB2_MQ_Decoder_Integer(d, JB2_IADS, &m, &s), 0);
        EXPECT_EQ(s ? -static_cast<JB2_Long>(m) : static_cast<JB2_Long>(m), v);
    }
    JB2_MQ_Decoder_Integer(d, JB2_IADS, &m, &s);
    EXPECT_TRUE(s == 1 && m == 0); // OOB
    JB2_MQ_Decoder_Integer_IAID(d, &m, 9);
    EXPECT_EQ(m, 77u);
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(JB2_MQ_Decoder_Get_Bit(d, JB2_MQ_GENERIC_BASE + (i % 97)), static_cast<int>((i * 2654435761u >> 13) & 1));
    // only the partitions in use were provided
    int parts = 0;
    // A null entry is a partition that was never touched. The three present belong to the JB2_IADS
    // integers, the symbol IDs and the generic contexts, so adding another kind of value to the
    // stream changes this count.
    for (auto* p : d->ppContexts)
        parts += p != nullptr;
    EXPECT_EQ(parts, 3);
    JB2_MQ_Decoder_Delete(&d, msg.mem.m);
    JB2_Write_Data_Delete(&w, msg.mem.m);
}

TEST(Rows, CombineShiftAndRuns)
{
    for (JB2_ULong op = 0; op <= 4; ++op) {
        unsigned char dst[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        unsigned char src[6] = {0xFF, 0xFF, 0, 0, 0, 0};
        // The source row has 16 black pixels but only 6 may be used. If the width were ignored,
        // the extra ones would show up outside the span checked below.
        ASSERT_EQ(JB2_Render_Common_Combine_Lines(dst, src, 6, 5, op), 0);
        // pixels 5 to 10 only
        uint32_t const before = 0x5A5A5A5A, after = (uint32_t(dst[0]) << 24) | (dst[1] << 16) | (dst[2] << 8) | dst[3];
        // Pixel 0 is the top bit, so pixels 5 to 10 are bits 26 down to 21, which is 0x07E00000.
        uint32_t const span = 0x07E00000;
        EXPECT_EQ(after & ~span, before & ~span) << op;
        // The expected results in operator order: OR, AND, XOR, XNOR, REPLACE. Only the bits
        // inside the span are compared here; the check above covers those outside.
        uint32_t const expect[5] = {(before | span) & span, before & span, (before ^ span) & span, ~(before ^ span) & span,
                                    span};
        EXPECT_EQ(after & span, expect[op]) << op;
    }
    // A start of -10 skips the first 10 source pixels. Source pixels 10 to 17 are the black ones
    // (the low six bits of 0x3F and the top two of 0xC0), and they land on destination pixels 0 to
    // 7. The width of 8 counts pixels drawn, so the second byte stays white.
    unsigned char dst[2] = {0, 0}, src[6] = {0x00, 0x3F, 0xC0, 0, 0, 0};
    ASSERT_EQ(JB2_Render_Common_Combine_Lines(dst, src, 8, -10, JB2_OP_OR), 0);
    EXPECT_EQ(dst[0], 0xFF);
    EXPECT_EQ(dst[1], 0x00);
    EXPECT_EQ(JB2_Render_Common_Combine_Lines(dst, src, 8, 0, 5), cJB2_Error_Internal);
    unsigned char row[16] = {};
    // Pixel 7 is the last one of the first byte, so a run of one must not spill into the next
    // byte.
    JB2_Render_Common_Single_Black_Run(row, 7, 1);
    EXPECT_EQ(row[0], 0x01);
    std::memset(row, 0, sizeof(row));
    // The run covers pixels 3 to 102: five in the first byte, 88 in eleven full bytes and seven in
    // the last, 100 in all. This goes through the partial start, the full middle and the partial
    // end.
    JB2_Render_Common_Single_Black_Run(row, 3, 100);
    EXPECT_EQ(row[0], 0x1F);
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(row[i], 0xFF);
    EXPECT_EQ(row[12], 0xFE); // pixels 96 to 102
    EXPECT_EQ(row[13], 0x00);
    // Shifting 0x8180 by one pixel drops the leftmost one and carries the top bit of the second
    // byte into the first, which gives 0x0300.
    unsigned char sh[2] = {0x81, 0x80};
    ASSERT_EQ(JB2_Render_Common_Shift_Line_Left(sh, 16, 1), 0);
    EXPECT_EQ(sh[0], 0x03);
    EXPECT_EQ(sh[1], 0x00);
    // Only shifts smaller than a byte are served; 8 is refused, so whole bytes have to be skipped
    // by moving the pointer.
    EXPECT_EQ(JB2_Render_Common_Shift_Line_Left(sh, 16, 8), cJB2_Error_Internal);
}

TEST(Huffman, StandardUserAndSymbolTables)
{
    Msg msg;
    JB2_Huffman_Table* t;
    // The index counts from 0, so 2 selects table B.3.
    ASSERT_EQ(JB2_Huffman_Table_New_Standard(&t, msg.mem.m, 2, nullptr), 0); // B.3
    const JB2_Huffman_Entry* e;
    JB2_Huffman_Table_Get_Entry(t, 6, &e); // the lower range line: all ones, right after -256..-1
    EXPECT_EQ(e->eType, static_cast<uint32_t>(JB2_HUFFMAN_ENTRY_LOWER_RANGE));
    EXPECT_EQ(e->ucPrefixLength, 8);
    EXPECT_EQ(e->ulPrefixCode, 0xFFu);
    // Codes of equal length are handed out in entry order: entry 0 gets 0xFE and entry 6, also 8
    // bits long, the following 0xFF.
    JB2_Huffman_Table_Get_Entry(t, 0, &e);
    EXPECT_EQ(e->ulPrefixCode, 0xFEu);
    JB2_Huffman_Table_Delete(&t, msg.mem.m);
    // There are 15 standard tables, so 14 is the last valid index.
    EXPECT_EQ(JB2_Huffman_Table_New_Standard(&t, msg.mem.m, 15, nullptr), cJB2_Error_Huffman_Table);

    // HTOOB, HTPS 4, HTRS 4, HTLOW 0, HTHIGH 16, one line (2, 4), lower 0, upper 2, OOB 1
    const unsigned char user[] = {0x37, 0, 0, 0, 0, 0, 0, 0, 16, 0x24, 0x02, 0x10};
    // The flag byte 0x37 gives the OOB flag 1 and both field sizes 4. The byte 0x24 is prefix 2
    // and range 4, covering 0 to 15; that reaches 16 and ends the lines. The four entries are this
    // line, the lower range, the upper range and OOB. The lower range counts although its prefix
    // length is 0.
    ASSERT_EQ(JB2_Huffman_Table_New_User_Defined(&t, msg.mem.m, user, sizeof(user), nullptr), 0);
    EXPECT_EQ(JB2_Huffman_Table_Get_Number_Of_Entries(t), 4u);
    JB2_Huffman_Table_Delete(&t, msg.mem.m);
    // a range of 33 bits or more is refused (HTRS 8 allows up to 255)
    const unsigned char wide[] = {0x70, 0, 0, 0, 0, 0, 0, 0, 16, 0x12, 0x10, 0x00};
    // The flag byte 0x70 makes prefix fields 1 bit and range fields 8 bits wide. The first line
    // then reads as prefix 0 and range 36, more than the 32 bits one read can deliver.
    EXPECT_EQ(JB2_Huffman_Table_New_User_Defined(&t, msg.mem.m, wide, sizeof(wide), nullptr), cJB2_Error_Huffman_Table);
    // two 1-bit codes and a 2-bit code over-fill the code space
    ASSERT_EQ(JB2_Huffman_Table_New(&t, msg.mem.m, nullptr), 0);
    // The three codes need 1/2 + 1/2 + 1/4 of the code space, a quarter too much, so no set of
    // prefix codes with these lengths exists.
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 1, 0, 0, nullptr);
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 1, 0, 1, nullptr);
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 2, 0, 2, nullptr);
    // The last three entries stand for the lower range, the upper range and OOB. Their prefix
    // length of 0 means they have no code, so they take no part in the over-fill.
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 0, 32, -1, nullptr);
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 0, 32, 3, nullptr);
    JB2_Huffman_Table_Add_Entry(t, msg.mem.m, 0, 0, 0, nullptr);
    EXPECT_EQ(JB2_Huffman_Table_Finalise(t, msg.mem.m, nullptr), cJB2_Error_Huffman_Table);
    JB2_Huffman_Table_Delete(&t, msg.mem.m);
    // a symbol ID table whose first run code repeats a length that does not exist
    unsigned char ids[20] = {};
    // The table opens with 35 run code lengths of 4 bits each. Number 32 is at bit 128, the high
    // half of byte 16. The zero bits that follow decode as run code 32, which asks to repeat the
    // previous length before there is one.
    ids[16] = 0x10; // run code 32 has length 1 (its code is 0); all others absent
    JB2_Read_Bit_Buffer* br;
    JB2_Read_Bit_Buffer_New(&br, msg.mem.m, ids, sizeof(ids), nullptr);
    EXPECT_EQ(JB2_Huffman_Table_Symbol_Decode(&t, msg.mem.m, br, 4, nullptr), cJB2_Error_Internal);
    JB2_Read_Bit_Buffer_Delete(&br, msg.mem.m);
}

std::string Header(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(Segments, HeaderFormsAndRefusals)
{
    Msg msg;
    JB2_Read_Data* r;
    std::string data;
    // The reader works on the string itself, so assigning new bytes to data below swaps the input
    // without making a new reader.
    JB2_Read_Data_New(&r, msg.mem.m, ReadMem, &data, nullptr);
    JB2_Segment* s;
    // count byte 0x80: four referred-to segments, all retention bits 0
    data = Header({0, 0, 0, 9, 0x00, 0x80, 1, 2, 3, 4, 1, 0, 0, 0, 0});
    // The top three bits of 0x80 are the count, 4. Segment number 9 is small enough for one-byte
    // references, so the header takes 4 + 1 + 1 + 4 + 1 + 4 = 15 bytes.
    ASSERT_EQ(JB2_Segment_New_Read_and_Parse(&s, msg.mem.m, nullptr, r, 0, msg.m), 0);
    EXPECT_EQ(s->ulNumberOfReferredToSegments, 4u);
    EXPECT_EQ(s->pulReferredToNumbers[3], 4u);
    EXPECT_EQ(JB2_Segment_Get_Header_Length(s), 15u);
    JB2_Segment_Delete(&s);
    // The top three bits of these bytes are 5 and 6. The short form goes up to 4 and 7 announces
    // the long form, so neither value has a meaning.
    for (int bad : {0xA0, 0xC0}) {
        data = Header({0, 0, 0, 9, 0x00, bad, 1, 0, 0, 0, 0});
        EXPECT_EQ(JB2_Segment_New_Read_and_Parse(&s, msg.mem.m, nullptr, r, 0, msg.m), cJB2_Error_Invalid_Header);
    }
    // a long-form count of 2^29 - 1 over a few bytes: refused before anything is sized by it
    data = Header({0, 0, 1, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_EQ(JB2_Segment_New_Read_and_Parse(&s, msg.mem.m, nullptr, r, 0, msg.m), cJB2_Error_Read);
    // long form of 8 referred-to segments: two retention bytes; bit 2 of the second is past them
    data = Header({0, 0, 0, 20, 0x00, 0xE0, 0, 0, 8, 0, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0});
    // Eight references and the segment itself need nine retention bits, numbered 0 to 8. The 0x04
    // in the second byte is bit 10, which belongs to nobody. That earns a warning, not a refusal.
    ASSERT_EQ(JB2_Segment_New_Read_and_Parse(&s, msg.mem.m, nullptr, r, 0, msg.m), 0);
    EXPECT_TRUE(msg.lines.Has("Bit 10 of segment header retention flags non-zero (segment 20) !"));
    JB2_Segment_Delete(&s);
    // an unknown type is kept with its warnings
    data = Header({0, 0, 0, 3, 33, 0x00, 1, 0, 0, 0, 0});
    ASSERT_EQ(JB2_Segment_New_Read_and_Parse(&s, msg.mem.m, nullptr, r, 0, msg.m), 0);
    EXPECT_TRUE(msg.lines.Has("Unknown segment type     :  33"));
    EXPECT_STREQ(_JB2_Segment_Type_Description(33), "Unknown");
    JB2_Segment_Delete(&s);
    JB2_Read_Data_Delete(&r, msg.mem.m);

    // writing: 5 referred-to segments take the long form; the number's size sets the widths
    struct W {
        // The length is number 4, type 1, count and retention, references, page 1 and data length
        // 4. For segment 9 with five references that is 4 + 1 + 4 + 1 + 5 + 1 + 4 = 20. References
        // take one byte up to number 256, two from 257 and four at 65537. In 0x22 the count is 1
        // and the reference's retention bit is set.
        JB2_ULong number, refs;
        std::string prefix;
        JB2_ULong length;
    } const cases[] = {{0, 0, Header({0, 0, 0, 0, 48, 0x00, 1}), 11},
                       {9, 5, Header({0, 0, 0, 9, 48, 0xE0, 0, 0, 5, 0x3E, 0, 1, 2, 3, 4}), 20},
                       {256, 1, Header({0, 0, 1, 0, 48, 0x22, 0}), 12},
                       {257, 1, Header({0, 0, 1, 1, 48, 0x22, 0, 0}), 13},
                       {65537, 1, Header({0, 1, 0, 1, 48, 0x22, 0, 0, 0, 0}), 15}};
    for (auto const& c : cases) {
        JB2_Segment* seg;
        ASSERT_EQ(JB2_Segment_New_Create(&seg, msg.mem.m, c.number, 48, nullptr), 0);
        JB2_Segment_Set_Page_Association(seg, 1);
        // The number of references is set before the references themselves, which are then placed
        // by index.
        JB2_Segment_Set_Number_Of_Referred_To_Segments(seg, c.refs, nullptr);
        std::vector<JB2_Segment*> refs;
        for (JB2_ULong i = 0; i < c.refs; ++i) {
            JB2_Segment* ref;
            JB2_Segment_New_Create(&ref, msg.mem.m, i, 48, nullptr);
            ASSERT_EQ(JB2_Segment_Set_Referred_To_Segment(seg, i, ref), 0);
            refs.push_back(ref);
        }
        std::string out;
        JB2_Write_Data* w;
        JB2_Write_Data_New(&w, msg.mem.m, WriteMem, &out, nullptr);
        JB2_ULong len;
        ASSERT_EQ(JB2_Segment_Write_Header(seg, w, 0, &len, nullptr), 0);
        EXPECT_EQ(len, c.length) << c.number;
        // The computed length must match what was written, since it can be asked for without
        // writing the header.
        EXPECT_EQ(JB2_Segment_Get_Header_Length(seg), c.length) << c.number;
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.number;
        JB2_Write_Data_Delete(&w, msg.mem.m);
        // The referred-to segments belong to the test. They are released before seg, so deleting
        // seg must not reach into them.
        for (auto* ref : refs)
            JB2_Segment_Delete(&ref);
        JB2_Segment_Delete(&seg);
    }
    JB2_Segment* seg;
    JB2_Segment_New_Create(&seg, msg.mem.m, 1, 48, nullptr);
    // Page 300 does not fit one byte and widens the page field to 4 bytes, making the header 4 + 1
    // + 1 + 4 + 4 = 14 bytes. With a one-byte field it would be 11.
    JB2_Segment_Set_Page_Association(seg, 300);
    JB2_Segment_Set_Page_Association(seg, 1);
    EXPECT_EQ(JB2_Segment_Get_Header_Length(seg), 14u); // the page field stays 4 bytes
    JB2_Segment_Delete(&seg);
}

// ---- files and the document interface -----------------------------------------------------

std::string Be32(uint32_t v)
{
    std::string s(4, '\0');
    // The most significant byte goes first, by shifts of 24, 16, 8 and 0, so 16 becomes 0, 0, 0,
    // 16.
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// Builds a whole segment with a short-form header and sets its own retention bit. References and
// the page are one byte each, so it suits segment numbers up to 256, at most four references and
// pages up to 255. The data length is taken from data and always fits it.
std::string Seg(int number, int type, int page, std::string const& data, std::initializer_list<int> refs = {})
{
    std::string h = Header({number >> 24, (number >> 16) & 255, (number >> 8) & 255, number & 255, type,
                            static_cast<int>(refs.size() << 5) | 1});
    for (int r : refs)
        h.push_back(static_cast<char>(r));
    h.push_back(static_cast<char>(page));
    return h + Be32(static_cast<uint32_t>(data.size())) + data;
}

// The 19 bytes of a page information segment: size, eight zero bytes of resolution, the flags and
// two bytes without striping. Flag value 4 sets the default pixel to black.
std::string PageInfo(uint32_t w, uint32_t h, int flags = 0)
{
    return Be32(w) + Be32(h) + Header({0, 0, 0, 0, 0, 0, 0, 0, flags, 0, 0});
}

// The ninth byte, 0x01, marks a sequential file whose page count is known, so four count bytes
// follow. Only the lowest of them is filled, which limits pages to 255.
std::string FileHeader(int pages) { return std::string("\x97JB2\r\n\x1a\n\x01", 9) + Header({0, 0, 0, pages}); }

// An MMR generic region of w x h at (0, 0).
std::string MMRRegion(uint32_t w, uint32_t h, std::string const& code)
{
    // Width, height, position and combination operator take 17 bytes, and the final 1 selects MMR.
    // Width and height go into one byte each and must stay below 256.
    return Header({0, 0, 0, static_cast<int>(w), 0, 0, 0, static_cast<int>(h), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) + code;
}

TEST(Files, HeadersAndPageCounts)
{
    {
        std::string const tiny("\x97JB2\r", 5);
        Document d(tiny);
        EXPECT_EQ(d.start, cJB2_Error_Invalid_Header);
        EXPECT_TRUE(d.msg.Has("Invalid file -- can't read first 8 bytes of file!"));
    }
    {
        // The header says two pages and there are two page segments, but one of them is for page
        // 3. The count follows the highest page number, not the number of page segments.
        std::string const f = FileHeader(2) + Seg(0, 48, 1, PageInfo(8, 8)) + Seg(1, 48, 3, PageInfo(8, 8));
        Document d(f);
        ASSERT_EQ(d.start, 0);
        EXPECT_TRUE(d.msg.Has("Incorrect number of pages indicated!"));
        EXPECT_EQ(d.Prop(cJB2_Prop_Number_Of_Pages), 3u);
    }
    {
        std::string const f = FileHeader(5) + Seg(0, 48, 1, PageInfo(8, 8)) + Seg(1, 48, 2, PageInfo(8, 8));
        Document d(f);
        // A declared count larger than the pages found is kept; together with the case above, the
        // larger of the two numbers wins.
        EXPECT_EQ(d.Prop(cJB2_Prop_Number_Of_Pages), 5u);
    }
    {
        std::string const f = FileHeader(0) + Seg(0, 48, 1, PageInfo(8, 8));
        Document d(f);
        ASSERT_EQ(d.start, 0);
        EXPECT_TRUE(d.msg.Has("Invalid file -- JBIG2 file header number of pages field is 0!"));
        EXPECT_EQ(d.Prop(cJB2_Prop_Number_Of_Pages), 1u);
    }
    {
        // an embedded stream of three segments without end of file
        std::string const f = Seg(0, 48, 1, PageInfo(8, 8)) + Seg(1, 48, 2, PageInfo(9, 8)) + Seg(2, 49, 2, "");
        Document d(f);
        ASSERT_EQ(d.start, 0);
        EXPECT_EQ(d.Prop(cJB2_Prop_Number_Of_Pages), 2u);
        std::string out;
        ASSERT_EQ(JB2_Document_Export_Document(d.h, WriteMem, &out, cJB2_Export_Format_JBIG2), 0);
        // The input had no file header, but the export writes one: the 8 identifying bytes, the
        // flag byte 1 and the page count 2, which is 13 bytes.
        EXPECT_EQ(out.substr(0, 13), FileHeader(2).substr(0, 8) + Header({1, 0, 0, 0, 2}));
    }
}

TEST(Documents, InterfaceRefusalsAndDelivery)
{
    JB2_Document_Handle* h = nullptr;
    std::string const f = FileHeader(1) + Seg(0, 48, 1, PageInfo(16, 4, 4)) + Seg(1, 49, 1, "");
    EXPECT_EQ(JB2_Document_Start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              cJB2_Error_Invalid_Handle);
    // Start checks its callbacks before it does any work: first the one for freeing is left out,
    // then the one for reading. No handle is made, so h is still null when JB2_Document_End
    // refuses it below.
    EXPECT_EQ(JB2_Document_Start(&h, Alloc, nullptr, nullptr, nullptr, ReadMem, nullptr, nullptr, nullptr),
              cJB2_Error_No_Free_Callback);
    EXPECT_EQ(JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, nullptr, nullptr, nullptr, nullptr),
              cJB2_Error_No_Read_Callback);
    uint64_t v;
    EXPECT_EQ(JB2_Document_Get_Property(nullptr, 10, &v), cJB2_Error_Invalid_Handle);
    EXPECT_EQ(JB2_Document_End(&h), cJB2_Error_Invalid_Handle);
    Document d(f);
    ASSERT_EQ(d.start, 0);
    EXPECT_EQ(JB2_Document_Get_Property(d.h, 10, nullptr), cJB2_Error_Invalid_Argument);
    EXPECT_EQ(JB2_Document_Get_Property(d.h, 99, &v), cJB2_Error_Invalid_Property_Key);
    // Pages are numbered from 0 here, so index 1 is already past the end of a one-page document.
    EXPECT_EQ(JB2_Document_Set_Page(d.h, 1), cJB2_Error_Invalid_Page_Index);
    // The property is a switch: a non-zero value such as 5 is accepted and reads back as 1.
    EXPECT_EQ(JB2_Document_Set_Property(d.h, 80, 5), 0);
    EXPECT_EQ(d.Prop(80), 1u);
    // The two numbers form a scale. 1, 2 and 0, 0 are refused, while 2, 2 further down is accepted
    // as full size.
    EXPECT_EQ(JB2_Document_Decompress_Page(d.h, 1, 2, Row, nullptr, 0, 0, 0, 0), cJB2_Error_Unsupported);
    EXPECT_EQ(JB2_Document_Decompress_Page(d.h, 0, 0, Row, nullptr, 0, 0, 0, 0), cJB2_Error_Unsupported);
    EXPECT_EQ(JB2_Document_Decompress_Page(d.h, 1, 1, nullptr, nullptr, 0, 0, 0, 0), cJB2_Error_Invalid_Argument);
    // default pixel 1: the empty page is black; a callback result stops the delivery
    struct Stop {
        int calls = 0;
        static JB2_Error F(const unsigned char* row, uint64_t i, uint64_t w, uint64_t one, void* p)
        {
            auto* s = static_cast<Stop*>(p);
            EXPECT_EQ(i, static_cast<uint64_t>(s->calls));
            EXPECT_EQ(w, 16u);
            EXPECT_EQ(one, 1u);
            EXPECT_EQ(row[0], 0xFF);
            // The third call returns 7, which must come back unchanged from the decompression. The
            // page has four rows, so three calls prove that the last one was not delivered.
            return ++s->calls == 3 ? 7 : 0;
        }
    } stop;
    EXPECT_EQ(JB2_Document_Decompress_Page(d.h, 2, 2, Stop::F, &stop, 0, 0, 0, 0), 7);
    EXPECT_EQ(stop.calls, 3);
    Page p;
    // The window covers columns 3 to 10 and rows 1 and 2, the upper bounds being exclusive. That
    // is eight pixels a row, packed from the first bit although the window starts inside a byte,
    // so two bytes in all.
    ASSERT_EQ(d.Decode(0, &p, 3, 11, 1, 3), 0);
    EXPECT_EQ(p.rows, std::string("\xFF\xFF", 2));
}

TEST(Faults, CraftedInputIsRefusedWithoutRunningAway)
{
    struct Case {
        const char* what;
        std::string file;
    };
    // In each file the segment headers are sound and the fault sits in a segment's data, so it can
    // only come out while decoding. The dictionary with too many exports, for instance, declares 9
    // exported symbols and 1 new one.
    std::vector<Case> cases;
    // MMR: V0 then VL3 in the same row puts a1 left of a0
    cases.push_back({"mmr a1 left of a0", FileHeader(1) + Seg(0, 48, 1, PageInfo(16, 2)) +
                                              Seg(1, 38, 1, MMRRegion(16, 2, Header({0x00, 0x80, 0x00}))) +
                                              Seg(2, 49, 1, "")});
    // MMR: a row of zero-length changes (vertical VL1 over and over) overflows no array
    cases.push_back({"mmr endless changes", FileHeader(1) + Seg(0, 48, 1, PageInfo(8, 1)) +
                                                Seg(1, 38, 1, MMRRegion(8, 1, Header({0x49, 0x24, 0x92, 0x49, 0x24, 0x92}))) +
                                                Seg(2, 49, 1, "")});
    // a symbol dictionary exporting more symbols than it has
    cases.push_back({"too many exports",
                     FileHeader(1) + Seg(0, 48, 1, PageInfo(8, 8)) +
                         Seg(1, 0, 1, Header({0, 0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0, 0, 0, 9, 0, 0, 0, 1, 0xFF, 0xAC})) +
                         Seg(2, 6, 1, Header({0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xAC}), {1}) +
                         Seg(3, 49, 1, "")});
    // a page of 2^32 - 1 by 2^32 - 2 pixels: its buffer is refused cleanly
    cases.push_back({"huge page", FileHeader(1) + Seg(0, 48, 1, PageInfo(0xFFFFFFFF, 0xFFFFFFFE)) +
                                      Seg(1, 38, 1, MMRRegion(8, 1, Header({0x80}))) + Seg(2, 49, 1, "")});
    // a text region claiming 2^32 - 1 instances over two bytes of arithmetic data
    cases.push_back({"endless instances",
                     FileHeader(1) + Seg(0, 48, 1, PageInfo(8, 8)) +
                         Seg(1, 0, 1, Header({0, 0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xAC})) +
                         Seg(2, 6, 1, Header({0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), {1}) +
                         Seg(3, 49, 1, "")});
    // Starting has to succeed, or the decoder under test would never be reached. Which error comes
    // back is left open; the point is that decoding ends, and ends with an error.
    for (auto const& c : cases) {
        Document d(c.file);
        ASSERT_EQ(d.start, 0) << c.what;
        Page p;
        JB2_Error const r = d.Decode(0, &p);
        EXPECT_NE(r, 0) << c.what;
    }
}

TEST(Mmr, PassToTheRowEndIsClosedByV0)
{
    Mem mem;
    auto rows = [&](std::vector<unsigned char> data, std::vector<std::string>* out) {
        // Twelve zero bytes are added behind the code, and the decoder is told both the true
        // length and the padded one, so that it can look ahead without leaving the buffer.
        data.resize(data.size() + 12, 0);
        JB2_MMR_Decoder* m = nullptr;
        JB2_Error r = JB2_MMR_Decoder_New(&m, mem.m, 16, 2, data.data(), data.size() - 12, data.size(), nullptr);
        for (int y = 0; y < 2 && r == 0; ++y) {
            // The row is lent by the decoder, so its two bytes (16 pixels) are copied before the
            // next call and the pointer is never freed here.
            unsigned char* row = nullptr;
            if ((r = JB2_MMR_Decode_Get_Line(m, &row)) == 0)
                out->push_back(std::string(reinterpret_cast<char*>(row), 2));
        }
        if (m)
            JB2_MMR_Decoder_Delete(&m, mem.m);
        return r;
    };
    // row 0: pass (0001) to the row end, closed by V0 (1); row 1: horizontal 4 white, 4 black, then V0
    std::vector<std::string> got;
    // The bits are 0001 (pass), 1 (V0), then 001 (horizontal), 1011 (4 white), 011 (4 black) and 1
    // (V0), which pack into 0x19 0xB7. Row 0 has an all-white row above it, so its pass runs
    // straight to column 16. If the closing V0 were not consumed, row 1 would start one bit early.
    ASSERT_EQ(rows({0x19, 0xB7, 0x00}, &got), 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string("\0\0", 2));
    EXPECT_EQ(got[1], std::string("\x0F\0", 2));
    // the pass to the row end followed by a horizontal mode instead of the closing V0
    got.clear();
    // After the same pass the next bits are 001, a horizontal mode, where only V0 may close the
    // row. The error belongs to row 0, so not even that row is handed out.
    EXPECT_EQ(rows({0x13, 0x50, 0x6E}, &got), cJB2_Error_Internal);
    EXPECT_TRUE(got.empty());
}

// Counts what the codec holds at once, as a caller bounding its memory would.
struct Peak {
    uint64_t live = 0, peak = 0;
    static void* A(uint64_t n, void* p)
    {
        auto* k = static_cast<Peak*>(p);
        // The 16 extra bytes in front hold the size, so that the free callback, which is given
        // only the pointer, can subtract it. Two words instead of one keep the returned address
        // aligned to 16 bytes.
        auto* b = static_cast<uint64_t*>(std::malloc(n + 16));
        if (!b)
            return nullptr;
        b[0] = n;
        k->live += n;
        k->peak = std::max(k->peak, k->live);
        return b + 2;
    }
    static JB2_Error F(void* q, void* p)
    {
        // Steps back over the two words to the start of the real allocation. Both callbacks must
        // be given the same Peak, or the live count no longer balances.
        auto* b = static_cast<uint64_t*>(q) - 2;
        static_cast<Peak*>(p)->live -= b[0];
        std::free(b);
        return 0;
    }
};

TEST(Faults, DeclaredSizesAndForeignDataAreBoundedByTheData)
{
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        GTEST_SKIP() << "python3 is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("jbig2-hostile");
    struct Case {
        const char* name;
        // A non-zero start result means the document is refused before decoding, so decode is not
        // looked at. A null message means that no text is checked.
        JB2_Error start, decode;
        const char* message;
    } const cases[] = {
        {"zlib", cJB2_Error_Invalid_Data, 0, "Invalid file -- segment header 0 is not plausible JBIG2 data!"},
        {"empty_tall", 0, 0, nullptr},
        {"tall_region", 0, cJB2_Error_Invalid_Data, "Page too large to decompress (regions of 8 x 1073741824 pixels)!"},
        {"region_past_end", 0, cJB2_Error_Invalid_Data,
         "Generic region data ended before row 65!"},
        {"symbol_past_end", 0, cJB2_Error_Invalid_Data, "Unable to decode bitmap for dictionary symbol!"},
    };
    for (auto const& c : cases) {
        std::string const path = dir + "/" + c.name + ".jb2";
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(Fixtures()) + " hostile " +
                                    c.name + " " + vorlex_test::ShellQuote(path),
                                &status);
        ASSERT_EQ(status, 0) << c.name;
        std::string const bytes = vorlex_test::ReadFile(path);
        // The clock starts after the fixture has been generated and read, so the time Python takes
        // does not count against the codec.
        auto const t0 = std::chrono::steady_clock::now();
        Peak peak;
        Messages msg;
        JB2_Document_Handle* h = nullptr;
        JB2_Error const r = JB2_Document_Start(&h, Peak::A, &peak, Peak::F, &peak, ReadMem,
                                               const_cast<std::string*>(&bytes), Collect, &msg);
        EXPECT_EQ(r, c.start) << c.name;
        uint64_t rows = 0;
        if (!r) {
            uint64_t pages = 0;
            JB2_Document_Get_Property(h, cJB2_Prop_Number_Of_Pages, &pages);
            EXPECT_EQ(pages, 1u) << c.name;
            // Counts the rows whose first eight pixels are white. A callback is a plain function
            // pointer, so the lambda cannot capture and reaches the counter through its last
            // argument.
            auto count = [](const unsigned char* row, uint64_t, uint64_t, uint64_t, void* p) -> JB2_Error {
                *static_cast<uint64_t*>(p) += row[0] == 0 ? 1 : 0;
                return 0;
            };
            EXPECT_EQ(JB2_Document_Decompress_Page(h, 1, 1, count, &rows, 0, 0, 0, 0), c.decode) << c.name;
            JB2_Document_End(&h);
        }
        if (c.message) {
            std::string all;
            // The collected messages are joined only to be printed when the expected one is not
            // found.
            for (auto const& l : msg.lines)
                all += l.second + "\n";
            EXPECT_TRUE(msg.Has(c.message)) << c.name << ":\n" << all;
        }
        // An empty page must still deliver all its rows, 426209 of them and all white, without
        // needing memory for the whole height.
        if (std::string(c.name) == "empty_tall") {
            EXPECT_EQ(rows, 426209u);
        }
        // The bound is 100 MiB of requested bytes. The declared 8 x 1073741824 pixels of
        // tall_region would take 1 GiB at one byte a row, so allocating by declared size would
        // fail this check.
        EXPECT_LT(peak.peak, uint64_t(100) << 20) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, vorlex_test::kRunawayBound) << c.name;
    }
}

} // namespace
