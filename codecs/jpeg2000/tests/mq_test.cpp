// The MQ arithmetic coder: state tables, encoder, decoder and segment set-up.
#include "jp2_test_util.h"

#include "jpeg2000/core/jp2_mq.h"
#include "jpeg2000/coding/jp2c_mq_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Takes two characters per byte with no check for the terminator, so digits must come in pairs;
// spaces may stand between pairs but not inside one. "84 C7" gives 0x84, 0xC7.
std::vector<unsigned char> Hex(char const* text)
{
    std::vector<unsigned char> out;
    for (char const* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The decoder's buffer: a guard byte 0, the codeword segments, 0xFF 0xFF.
std::vector<unsigned char> Framed(std::vector<unsigned char> const& code)
{
    std::vector<unsigned char> data{0};
    data.insert(data.end(), code.begin(), code.end());
    data.push_back(0xFF);
    data.push_back(0xFF);
    return data;
}

// Owns everything the decoder refers to: the state table, the framed bytes, the context pointers
// and the segment lengths. The decoder and cursor hold addresses inside this object and its
// vectors, so a copy would still refer to the original.
struct Decoding {
    JP2_MQ_State table[JP2_MQ_States];
    std::vector<unsigned char> data;
    JP2_MQ_Decoder decoder;
    JP2_MQ_State const* contexts[JP2_MQ_Contexts];
    std::vector<uint64_t> lengths;
    uint64_t const* cursor = nullptr;
    uint64_t available = 0;

    Decoding(std::vector<unsigned char> const& code, std::vector<uint64_t> segment_lengths)
        : data(Framed(code)), lengths(std::move(segment_lengths))
    {
        JP2_MQ_Build_States_Look_Up_Table(table);
        JP2_MQ_Decoder_Start(&decoder, contexts, table, data.data());
        cursor = lengths.data();
        // Counts codeword bytes only; the guard byte and the two closing 0xFF bytes that Framed
        // adds are left out.
        available = code.size();
    }
    // Starts the next segment. The cursor and the remaining byte count go in by address, so each
    // call moves on to the following length, and segments have to be started in order.
    void Segment() { JP2_MQ_Decoder_Init_C(&decoder, &cursor, &available); }
};

TEST(MQTables, PackedEncoderWords)
{
    // Each word packs one state: Qe in bits 0 to 14, the switch flag in bit 15, then two signed
    // steps, to the LPS successor in bits 16 to 23 and to the MPS successor in bits 24 to 31.
    // 0x0101D601 gives Qe 0x5601, switch 1 and both steps +1.
    EXPECT_EQ(0x0101D601u, JP2_AC_Off_CONST[0]);
    EXPECT_EQ(0x211C0221u, JP2_AC_Off_CONST[5]);
    EXPECT_EQ(0x01FF5401u, JP2_AC_Off_CONST[15]);
    EXPECT_EQ(0x00005601u, JP2_AC_Off_CONST[46]);
    for (int s = 0; s < 47; ++s) {
        uint32_t const e = JP2_AC_Off_CONST[s];
        EXPECT_EQ(puiJP2_MQ_Qe[s], e & 0x7FFF);
        EXPECT_EQ(uint32_t(piJP2_MQ_Switch[s]), (e >> 15) & 1);
        // The cast to int8_t drops the higher bits and lets the step go backwards: in word 15 the
        // byte 0xFF is -1, so state 15 goes to 14 after an LPS.
        EXPECT_EQ(piJP2_MQ_Nlps[s], s + static_cast<int8_t>(e >> 16));
        EXPECT_EQ(piJP2_MQ_Nmps[s], s + static_cast<int8_t>(e >> 24));
    }
    EXPECT_EQ(3, AC_Init_I[0]);
    EXPECT_EQ(4, AC_Init_I[1]);
    EXPECT_EQ(46, AC_Init_I[18]);
}

TEST(MQTables, DecoderStatesFoldTheSwitch)
{
    JP2_MQ_State table[JP2_MQ_States];
    JP2_MQ_Build_States_Look_Up_Table(table);
    // An entry's index is 2 × state + MPS, and qe sits in the upper 16 bits. Folding the switch
    // into the successor means entry 0 (state 0, MPS 0) goes to entry 3 (state 1, MPS 1) on an
    // LPS, while entry 1 goes to entry 2. The decoder needs no separate switch test.
    EXPECT_EQ(0x56010000u, table[0].qe);
    EXPECT_EQ(0u, table[0].mps);
    EXPECT_EQ(&table[2], table[0].next_mps);
    EXPECT_EQ(&table[3], table[0].next_lps);   // state 0 switches
    EXPECT_EQ(&table[2], table[1].next_lps);
    EXPECT_EQ(&table[12], table[2].next_lps);  // state 1 → 6, no switch
    // Entry 93 is state 46 with MPS 1, whose MPS step is 0, so it stays where it is.
    EXPECT_EQ(&table[93], table[93].next_mps);
}

// The reference sequence of ISO/IEC 15444-1 and ITU-T T.88: 256 decisions in one
// context starting in state 0.
TEST(MQCoder, ReferenceSequence)
{
    auto const input = Hex("00020051000000C00352872AAAAAAAAA82C02000FCD79EF6BF7FED904F46A3BF");
    auto const expected = Hex("84 C7 3B FC E1 A1 43 04 02 20 00 00 41 0D BB 86 F4 31 7F FF 88 FF 37 47 1A DB 6A DF");
    std::vector<unsigned char> output(64);
    JP2_Coder coder;
    JP2_Coder_Init(&coder, output.data());
    int const context = 5;  // starts in state 0
    for (unsigned char byte : input)
        for (int b = 7; b >= 0; --b)
            JP2_Coder_Encode(&coder, context, (byte >> b) & 1);
    // The flush has to come before bytes_written is read, because the coder still holds code bits
    // that have not reached the output.
    _JP2_Coder_Func_AC_Enc_Flush(&coder);
    output.resize(static_cast<std::size_t>(coder.bytes_written));
    EXPECT_EQ(expected, output);

    Decoding d(output, {output.size()});
    d.Segment();
    std::vector<unsigned char> decoded;
    for (std::size_t i = 0; i < input.size(); ++i) {
        unsigned char byte = 0;
        // Rebuilds the byte from its most significant bit down, the order in which the encoder
        // loop took the bits.
        for (int b = 0; b < 8; ++b)
            byte = static_cast<unsigned char>(byte << 1 | JP2_MQ_Decode(&d.decoder, context));
        decoded.push_back(byte);
    }
    EXPECT_EQ(input, decoded);
}

TEST(MQCoder, RoundTripsOverAllContextsWithRestarts)
{
    // The fixed seed makes each run repeat the same trials, so a failing trial number can be
    // reproduced.
    std::mt19937 random(43);
    for (int trial = 0; trial < 40; ++trial) {
        // Skewed decisions per context, in segments of random length.
        std::vector<std::pair<int, int>> decisions;
        std::vector<std::size_t> ends;
        int const segments = 1 + trial % 4;
        for (int s = 0; s < segments; ++s) {
            // The count may be 0, so segments without a single decision are covered as well.
            int const n = static_cast<int>(random() % 3000);
            for (int i = 0; i < n; ++i) {
                int const context = static_cast<int>(random() % JP2_MQ_Contexts);
                // A decision is 1 with probability 1 in bias + 1: context 0 has bias 1 and is
                // even, context 6 has bias 7 and gives a 1 about once in eight. The differing
                // skews drive the contexts into different states.
                int const bias = 1 + context % 7;
                decisions.emplace_back(context, static_cast<int>(random() % (bias + 1)) == 0);
            }
            ends.push_back(decisions.size());
        }
        std::vector<unsigned char> output(decisions.size() + 64);
        JP2_Coder coder;
        JP2_Coder_Init(&coder, output.data());
        std::vector<uint64_t> lengths;
        std::size_t i = 0;
        for (std::size_t end : ends) {
            // bytes_written keeps counting across restarts, so a segment's length is the
            // difference taken around its decisions and its flush.
            int64_t const before = coder.bytes_written;
            for (; i < end; ++i)
                JP2_Coder_Encode(&coder, decisions[i].first, decisions[i].second);
            _JP2_Coder_Func_AC_Enc_Flush(&coder);
            lengths.push_back(static_cast<uint64_t>(coder.bytes_written - before));
            // Follows the flush, which ends the segment. The decoder's segment start has to treat
            // the context states as this restart does, or decisions after the first segment would
            // differ.
            JP2_Coder_Restart(&coder);
        }
        output.resize(static_cast<std::size_t>(coder.bytes_written));
        // Writing the bound as k + 1 < size keeps an empty output from wrapping the unsigned
        // subtraction. A byte after 0xFF may be at most 0x8F, since the decoder takes a larger one
        // for a marker.
        for (std::size_t k = 0; k + 1 < output.size(); ++k)
            ASSERT_FALSE(output[k] == 0xFF && output[k + 1] > 0x8F) << "a marker in the codeword";

        Decoding d(output, lengths);
        i = 0;
        for (std::size_t end : ends) {
            d.Segment();
            for (; i < end; ++i)
                ASSERT_EQ(decisions[i].second, JP2_MQ_Decode(&d.decoder, decisions[i].first))
                    << "trial " << trial << " decision " << i;
        }
        EXPECT_EQ(0, d.decoder.truncated);
    }
}

TEST(MQCoder, FlushOfAnUnusedCoderIsTrimmedAway)
{
    unsigned char output[8] = {};
    JP2_Coder coder;
    JP2_Coder_Init(&coder, output);
    _JP2_Coder_Func_AC_Enc_Flush(&coder);
    EXPECT_EQ(0, coder.bytes_written);
    // Compares pointers: the output position has to be back at the start of the buffer, not just
    // the count at 0.
    EXPECT_EQ(output, coder.output);
}

TEST(MQCoder, CarryPropagatesIntoTheStoredByte)
{
    unsigned char output[8] = {};
    JP2_Coder coder;
    JP2_Coder_Init(&coder, output);
    coder.byte_out_count = 1;
    coder.B = 0x41;
    // Sets bit 27 together with 0x22 from bit 19 up. Shifted down by 19, bit 27 lands on bit 8,
    // which gives the 0x122 expected below.
    coder.C = 0x8000000 | (0x22u << 19);
    *coder.output = 0;
    _JP2_Coder_Func_Byte_Out(&coder);
    EXPECT_EQ(0x42, output[0]);       // the held byte plus the carry, stored
    EXPECT_EQ(0x22 | 0x100, coder.B); // bits above the byte are the carry bit cleared below
    // A carry that makes the held byte 0xFF leaves 7 bits for the next one.
    JP2_Coder_Init(&coder, output);
    coder.byte_out_count = 1;
    coder.B = 0xFE;
    // Here 0x35 starts at bit 20, because 0xFE plus the carry is 0xFF and the next byte then takes
    // 7 bits. Shifted down by 20, bit 27 would land on bit 7, so the expected 0x35 also shows that
    // the carry is removed.
    coder.C = 0x8000000 | (0x35u << 20);
    _JP2_Coder_Func_Byte_Out(&coder);
    EXPECT_EQ(0xFF, output[0]);
    EXPECT_EQ(7, coder.CT);
    EXPECT_EQ(0x35 & 0x7F, coder.B);
}

TEST(MQDecoder, AnEmptyCodeBlockFeedsOneBits)
{
    Decoding d({}, {0});
    d.Segment();
    EXPECT_EQ(1, d.decoder.marker);
    // Every decision now comes from the 1-bits; the decoder never leaves its buffer.
    for (int i = 0; i < 1000; ++i)
        JP2_MQ_Decode(&d.decoder, i % JP2_MQ_Contexts);
    // The framed buffer is 0x00 0xFF 0xFF, and the cursor rests on its last byte however many
    // decisions are asked for.
    EXPECT_EQ(d.data.data() + 2, d.decoder.cursor);
}

TEST(MQDecoder, TruncatedSegmentPlantsTheMarkerWhereTheDataEnds)
{
    // Framed, these bytes are at indexes 1 to 4, with 0xFF at 5 and 6. The first segment covers 1
    // to 3, so its marker overwrites 0x78 at index 4 until the second segment starts.
    std::vector<unsigned char> const code{0x12, 0x34, 0x56, 0x78};
    Decoding d(code, {3, 5});
    d.available = 4;  // the second segment declares 5 bytes but only 1 arrived
    d.Segment();
    EXPECT_EQ(0, d.decoder.truncated);
    EXPECT_EQ(0xFF, d.data[4]);
    EXPECT_EQ(0xFF, d.data[5]);
    d.Segment();
    EXPECT_EQ(1, d.decoder.truncated);
    // This was 0x56, the last byte of the first segment. Starting a segment changes the bytes
    // before it, so an earlier segment can't be decoded again from the same buffer.
    EXPECT_EQ(0x00, d.data[3]);  // the byte before a segment is cleared
    EXPECT_EQ(0x78, d.data[4]);  // the bytes under the first marker are back
    EXPECT_EQ(0xFF, d.data[5]);  // the marker after the one byte that arrived
    EXPECT_EQ(0xFF, d.data[6]);
    EXPECT_EQ(0u, d.available);
}

TEST(MQDecoder, InitialisationAtAStuffedOrAMarkerByte)
{
    // 0x7F after 0xFF is still data but brings 7 bits instead of 8, hence 0 here against the 1
    // expected for plain bytes. In the next case 0x90 lies above 0x8F and counts as a marker.
    Decoding stuffed({0xFF, 0x7F, 0x00, 0x00}, {4});
    stuffed.Segment();
    EXPECT_EQ(0, stuffed.decoder.CT);
    EXPECT_EQ(0, stuffed.decoder.marker);
    Decoding marker({0xFF, 0x90}, {2});
    marker.Segment();
    EXPECT_EQ(1, marker.decoder.marker);
    Decoding plain({0x12, 0x34}, {2});
    plain.Segment();
    EXPECT_EQ(1, plain.decoder.CT);
    EXPECT_EQ(0x80000000u, plain.decoder.A);
}

TEST(MQDecoder, BypassPassKinds)
{
    // Pass index: 0 first cleanup; then significance, refinement, cleanup per bit-plane.
    std::vector<unsigned char> code(40, 0x11);
    // Twenty lengths of 2 bytes match the 40 code bytes, more than either walk over 16 passes uses
    // up.
    Decoding d(code, std::vector<uint64_t>(20, 2));
    std::string kinds;
    std::vector<std::ptrdiff_t> started;
    for (uint64_t pass = 0; pass < 16; ++pass) {
        uint64_t const* before = d.cursor;
        int64_t const raw = JP2_MQ_Decoder_Prepare_Bypass(&d.decoder, &d.cursor, pass, &d.available);
        kinds += raw ? 'R' : 'M';
        // A moved cursor shows that the pass began a new segment. Passes 11 and 14 don't move it,
        // because a refinement pass goes on reading the raw segment that the significance pass
        // before it opened.
        if (d.cursor != before)
            started.push_back(static_cast<std::ptrdiff_t>(pass));
    }
    EXPECT_EQ("MMMMMMMMMMRRMRRM", kinds);
    EXPECT_EQ((std::vector<std::ptrdiff_t>{0, 10, 12, 13, 15}), started);

    Decoding t(code, std::vector<uint64_t>(20, 2));
    kinds.clear();
    started.clear();
    for (uint64_t pass = 0; pass < 16; ++pass) {
        uint64_t const* before = t.cursor;
        // With termination on each pass the raw and arithmetic-coded kinds stay the same, but each
        // of the 16 passes takes a length of its own.
        kinds += JP2_MQ_Decoder_Prepare_All_Term_Bypass(&t.decoder, &t.cursor, pass, &t.available) ? 'R' : 'M';
        if (t.cursor != before)
            started.push_back(static_cast<std::ptrdiff_t>(pass));
    }
    EXPECT_EQ("MMMMMMMMMMRRMRRM", kinds);
    EXPECT_EQ(16u, started.size());
}

TEST(MQDecoder, RawBitsStopAtAMarker)
{
    Decoding d({0xA5, 0xFF, 0x7F}, {3});
    JP2_MQ_Decoder_Prepare_Bypass(&d.decoder, &d.cursor, 0, &d.available);
    // Pass 0 prepared an arithmetic-coded segment; resetting the position by hand makes raw
    // reading start at 0xA5, the first byte after the guard.
    d.decoder.cursor = d.data.data() + 1;
    d.decoder.CT = 8;
    std::string bits;
    for (int i = 0; i < 8 + 8 + 7 + 10; ++i)
        bits += char('0' + JP2_MQ_Raw_Decode(&d.decoder));
    // 0xA5 and 0xFF give 8 bits each. 0x7F follows 0xFF, so its top bit is skipped and it gives
    // seven 1s. The closing 0xFF 0xFF is a marker, after which the reader keeps returning 1s.
    EXPECT_EQ("10100101" "11111111" "1111111" "1111111111", bits);
    EXPECT_EQ(1, d.decoder.marker);
}

TEST(MQDecoder, NewAndDelete)
{
    JP2_Memory* memory = jp2_test::NewMemory();
    JP2_MQ_State table[JP2_MQ_States];
    JP2_MQ_Build_States_Look_Up_Table(table);
    unsigned char data[] = {0, 0x12, 0x34, 0xFF, 0xFF};
    JP2_MQ_Decoder* decoder = nullptr;
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&decoder, memory, table, data));
    // Context 0 starts in state 3 and context 18 in state 46, both with MPS 0, hence the even
    // indexes.
    EXPECT_EQ(&table[2 * 3], decoder->contexts[0]);
    EXPECT_EQ(&table[2 * 46], decoder->contexts[18]);
    EXPECT_EQ(data + 1, decoder->cursor);
    EXPECT_EQ(0x12, decoder->saved[0]);
    EXPECT_EQ(0, JP2_MQ_Decoder_Delete(&decoder, memory));
    EXPECT_EQ(nullptr, decoder);
    // Comes last, because the decoder was allocated from this memory object and has to be released
    // through it first.
    JP2_Memory_Delete(&memory);
}

} // namespace
