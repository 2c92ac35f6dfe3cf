/*
 * Checks fax decoding and encoding for Group 3 and Group 4, and the test that tells whether Group
 * 4 data is exactly what the encoder would write. Small inputs are spelled as bit strings that
 * Bits packs; DecodeWith and EncodeWith then run a filter over a scripted stream and return its
 * output. Larger pages come from libtiff through a Python script, or from generators in the code,
 * whose encoded bytes are compared with recorded digests. The recogniser is checked against the
 * coders themselves: decode the data, encode the rows again and compare.
 */
#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfaxtables.h>
#include <duzuru/filters/ruvfilterccitt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace codectest;
using RUV::CCCITTParameters;

// Bits written as strings of '0' and '1' (spaces ignored), padded with zeros.
TBytes Bits(std::string const& text)
{
    // n counts bits and not characters, so spaces don't shift anything. The first bit goes to
    // 0x80: "0111 10" becomes 0111 1000, or 0x78. Each new byte starts as 0, which is where the
    // zero padding comes from.
    TBytes bytes;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() = static_cast<unsigned char>(bytes.back() | (0x80 >> (n % 8)));
        ++n;
    }
    return bytes;
}

std::string Repeat(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Eleven zeros and a one. Six of these in a row make the RTC that ends Group 3 data, and two make
// the EOFB that ends Group 4 data.
std::string const kEOL = "000000000001";
// White 1728 = make-up 1728 + terminating 0.
std::string const kWhiteRow = "010011011 00110101";

// When bValid is false nothing was read and data is empty, so a test that expects empty data can't
// tell a refused filter from one that found no rows unless it looks at bValid.
struct SResult {
    TBytes data;
    std::vector<TPDFErrorCode> codes;
    bool bValid = false;
};

// The parameters go in by pointer and the filter writes to them: RowsEndOfBlockAndEmptyStart finds
// the row count set to 0 and WidthDetectionForLargeK finds the detected width. Tests that decode
// twice therefore build fresh parameters or set the fields again. A null pointer means the
// defaults. The source has a window of 7 bytes, so codes are split between fetches.
SResult DecodeWith(TBytes const& input, CCCITTParameters* pParameters, uint64_t nChunk = 65536)
{
    SResult result;
    CRecordingContext context;
    {
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(input, 7));
        RUV::CObjectPtr<RUV::CCCITTFaxDecodeFilter> pFilter(
            new RUV::CCCITTFaxDecodeFilter(pSource.get(), pParameters, &context));
        result.bValid = pFilter->IsValid();
        if (result.bValid)
            result.data = filtertest::ReadAllIn(pFilter.get(), nChunk);
    }
    // Taken after the filter is gone, so that codes reported while it is destroyed are included.
    // The context is declared outside the inner scope for the same reason: the filter keeps a
    // pointer to it.
    result.codes = context.m_codes;
    return result;
}

// Takes the parameters by value, so the caller's copy stays as it was whatever the filter does
// with its pointer. Callers that set nChunk pass a whole number of rows.
TBytes EncodeWith(TBytes const& rows, CCCITTParameters parameters, uint64_t nChunk = 1 << 20)
{
    auto* pSink = new CScriptStream({}, 8192);
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    {
        // The inner scope destroys the encoder before the data is read: the end codes and the last
        // buffered bytes are written out then. pHold keeps the sink alive past that point.
        RUV::CObjectPtr<TByteStream> pEncoder(new RUV::CCCITTFaxEncodeFilter(pSink, &parameters, nullptr));
        for (uint64_t i = 0; i < rows.size(); i += nChunk) {
            uint64_t const n = std::min<uint64_t>(nChunk, rows.size() - i);
            EXPECT_EQ(pEncoder->Write(rows.data() + i, n), n);
        }
    }
    return pSink->m_data;
}

TEST(FaxTables, KnownCodesAndLookups)
{
    // 0x35 in 8 bits is 00110101, the white 0 that also ends kWhiteRow. 0x1F in 12 bits is
    // 000000011111, the make-up code for 2560 that the long-run tests chain together.
    EXPECT_EQ(T4::g_TermW[0].m_nCode, 0x35);
    EXPECT_EQ(T4::g_TermW[0].m_nLength, 8);
    EXPECT_EQ(T4::g_TermB[0].m_nCode, 0x37);
    EXPECT_EQ(T4::g_TermB[0].m_nLength, 10);
    EXPECT_EQ(T4::g_MakeupW[39].m_nCode, 0x1F);
    EXPECT_EQ(T4::g_MakeupW[39].m_nLength, 12);
    EXPECT_EQ(T4::g_MakeupB[39].m_nValue, 2560);
    EXPECT_EQ(T4::g_White[0x00F].m_nKind, T4::eNoCode);
    // The white table is indexed by 12 bits, so index 1 is a whole EOL. The black table takes 13
    // bits: index 3 is eleven zeros and two ones, an EOL with one bit of what follows.
    EXPECT_EQ(T4::g_White[0x001].m_nKind, T4::eEOLPrefix);
    EXPECT_EQ(T4::g_Black[0x003].m_nKind, T4::eEOLPrefix);
    EXPECT_EQ(RUV::g_swapbits[0x01], 0x80);
    // 0xCA is 11001010; read backwards it is 01010011, which is 0x53.
    EXPECT_EQ(RUV::g_swapbits[0xCA], 0x53);
    // Every code is found again by a lookup with any bits after it.
    auto check = [](auto const& codes, auto const& table, int nBits, int nKindLow, int nKindHigh) {
        for (T4::SCode const& code : codes) {
            // Tries the two extremes of the bits after a code, all zeros and all ones. White 0 has
            // 8 bits in a 12-bit table, so its entries run from 0x350 to 0x35F and those two are
            // looked up. A table filled one entry short at either end would fail here.
            for (int tail : {0, (1 << (nBits - code.m_nLength)) - 1}) {
                T4::SEntry const e = table[static_cast<size_t>((code.m_nCode << (nBits - code.m_nLength)) | tail)];
                EXPECT_EQ(e.m_nValue, code.m_nValue);
                EXPECT_EQ(e.m_nLength, code.m_nLength);
                EXPECT_TRUE(e.m_nKind == nKindLow || e.m_nKind == nKindHigh);
            }
        }
    };
    check(T4::g_TermW, T4::g_White, 12, T4::eTermWhite, T4::eTermWhite);
    check(T4::g_TermB, T4::g_Black, 13, T4::eTermBlack, T4::eTermBlack);
    // Two kinds are allowed because the longest make-up codes are the same for both colours and
    // are marked as shared, while the others belong to one colour.
    check(T4::g_MakeupW, T4::g_White, 12, T4::eMakeupWhite, T4::eMakeupShared);
    check(T4::g_MakeupB, T4::g_Black, 13, T4::eMakeupBlack, T4::eMakeupShared);
    check(T4::g_V, T4::g_2D, 7, T4::eVertical, T4::eVertical);
    // Seven-bit indexes: 0x08 is 0001 and three more bits, the pass code; 0x10 is 001 and four
    // more, the horizontal code. 0x01 starts no code in this table.
    EXPECT_EQ(T4::g_2D[0x08].m_nKind, T4::ePass);
    EXPECT_EQ(T4::g_2D[0x10].m_nKind, T4::eHorizontal);
    EXPECT_EQ(T4::g_2D[0x01].m_nKind, T4::eNoCode);
}

TEST(CCITTFaxDecode, DefaultsThreeWhiteRowsThenRTC)
{
    // The default width of 1728 columns makes rows of 216 bytes. A coded row has 17 bits, so the
    // rows start at different bit positions in a byte. White comes out as 1 bits unless
    // m_bBlackIs1 is set, hence 0xFF first and 0x00 below.
    TBytes const data = Bits(Repeat(kWhiteRow, 3) + Repeat(kEOL, 6));
    SResult r = DecodeWith(data, nullptr);
    EXPECT_EQ(r.data, TBytes(3 * 216, 0xFF));
    EXPECT_TRUE(r.codes.empty());
    CCCITTParameters p;
    p.m_bBlackIs1 = true;
    r = DecodeWith(data, &p, 216);
    EXPECT_EQ(r.data, TBytes(3 * 216, 0x00));
    // A read smaller than one row delivers nothing.
    EXPECT_TRUE(DecodeWith(data, nullptr, 215).data.empty());
}

TEST(CCITTFaxDecode, ShortRowsCompletedLongRunsCut)
{
    CCCITTParameters p;
    p.m_nColumns = 10;
    p.m_nK = 0;
    p.m_bEndOfLine = true;
    // Row 1: white 2, black 3, then EOL (completed with white). Row 2: white 12 (cut).
    SResult r = DecodeWith(Bits(kEOL + "0111 10" + kEOL + "001000" + kEOL + kEOL), &p);
    // Row 1 is 2 white, 3 black and 5 white: 11000111 11, so 0xC7 and 0xC0, with the six bits past
    // column 10 left at 0. Row 2 is cut to 10 white, 0xFF 0xC0.
    EXPECT_EQ(r.data, (TBytes{0xC7, 0xC0, 0xFF, 0xC0}));
    // One code for two irregular rows: cutting a run that is too long is reported, completing a
    // short row is not.
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x80300009}));
}

TEST(CCITTFaxDecode, DamagedRowsCountedBeforeReport)
{
    CCCITTParameters p;
    p.m_nColumns = 8;
    p.m_bEndOfLine = true;
    p.m_nDamagedRowsBeforeError = 2;
    // Each row: white 2 (0111) then an invalid code (00000000 1 ...) up to the next EOL.
    std::string const bad = kEOL + "0111 000000001000";
    SResult r = DecodeWith(Bits(Repeat(bad, 5) + kEOL + kEOL), &p);
    // White 2 kept, the rest completed with white: all white.
    EXPECT_EQ(r.data, TBytes(5, 0xFF));
    // Five damaged rows with a limit of two give one code, not one for each row.
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x8030000A}));
    std::string const invalid = kEOL + "0111 0000000011111";
    p.m_nDamagedRowsBeforeError = 0;
    p.m_bEndOfLine = false;
    // With a limit of 0 a single damaged row is enough for the report. Here white 2 and black 3
    // are read before the invalid code.
    r = DecodeWith(Bits("0111 10 000000001000"), &p);
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x8030000A}));
}

TEST(CCITTFaxDecode, RowsEndOfBlockAndEmptyStart)
{
    CCCITTParameters p;
    p.m_nRows = 5;
    p.m_bEndOfBlock = false;
    // Eight rows of 17 bits are 136 bits, exactly 17 bytes, so there is no padding after the last
    // row that could be taken for a code.
    TBytes const data = Bits(Repeat(kWhiteRow, 8));
    EXPECT_EQ(DecodeWith(data, &p).data.size(), 5u * 216);
    // With end-of-block set the row count doesn't limit the decoder: all eight rows come out
    // instead of five, and the filter sets the caller's count to 0. The count has to be set again
    // before p is used for another limited decode.
    p.m_nRows = 5;
    p.m_bEndOfBlock = true;
    EXPECT_EQ(DecodeWith(data, &p).data.size(), 8u * 216);
    EXPECT_EQ(p.m_nRows, 0);
    // The very first code is invalid: no row at all.
    CCCITTParameters q;
    q.m_nColumns = 8;
    // A row damaged after its first run is kept and completed with white, but one that fails on
    // its first code, with no row before it, yields nothing.
    SResult r = DecodeWith(Bits("00000000 1000 0111 10"), &q);
    EXPECT_TRUE(r.data.empty());
}

TEST(CCITTFaxDecode, ColumnsAndRunSumsBounded)
{
    // Zero, a negative width, one more than the maximum and the largest int32_t all make the
    // filter invalid, so no row buffer size is worked out from them. The zero is refused with the
    // default K; WidthDetectionForLargeK shows where it is accepted.
    for (int32_t nColumns : {0, -5, RUV::CCCITTFaxDecodeFilter::kMaxColumns + 1, 2147483647}) {
        CCCITTParameters p;
        p.m_nColumns = nColumns;
        EXPECT_FALSE(DecodeWith(Bits(kWhiteRow), &p).bValid) << nColumns;
    }
    // A long chain of 2560 make-up codes saturates and is cut at the row's end.
    CCCITTParameters p;
    p.m_nColumns = 16;
    // The run adds up to 4000 * 2560 = 10240000 columns for a row of 16. It is cut to two bytes of
    // white and reported once, not once for each make-up code.
    SResult r = DecodeWith(Bits(Repeat("000000011111", 4000) + "00110101"), &p);
    EXPECT_EQ(r.data, TBytes(2, 0xFF));
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x80300009}));
}

TEST(CCITTFaxDecode, WidthDetectionForLargeK)
{
    CCCITTParameters p;
    p.m_nK = 2000;
    p.m_nColumns = 0;
    p.m_bEndOfLine = true;
    // EOL, tag 1, white 5 black 3 white 2: 10 columns; row 2 is 2D (tag 0, V0 V0 V0);
    // row 3 carries no tag bit (V0 V0 V0).
    std::string const data = kEOL + "1 1100 10 0111" + kEOL + "0 1 1 1" + kEOL + "1 1 1" + kEOL + kEOL;
    // The large K and zero columns make the filter take the width from the first row, 5 + 3 + 2 =
    // 10, and write it to p. The rows are then 11111000 11, so 0xF8 0xC0, and both two-dimensional
    // rows repeat the first.
    SResult r = DecodeWith(Bits(data), &p);
    EXPECT_EQ(p.m_nColumns, 10);
    ASSERT_TRUE(r.bValid);
    EXPECT_EQ(r.data, (TBytes{0xF8, 0xC0, 0xF8, 0xC0, 0xF8, 0xC0}));
}

TEST(CCITTFaxDecode, UncompressedMode)
{
    CCCITTParameters p;
    p.m_nColumns = 8;
    // Enter, "01": one white one black, "1": one black, exit "0000001" + T=0 with 0
    // whites; then the row goes on with white 4.
    SResult r = DecodeWith(Bits("000000001111 01 1 00000010 1011" + kEOL + kEOL), &p);
    // One white, two black and four white are seven columns; the eighth is completed with white.
    // That gives 1 00 1111 1, or 0x9F.
    EXPECT_EQ(r.data, (TBytes{0x9F}));
}

// --- Against libtiff -------------------------------------------------------------------

struct SPage {
    std::string name;
    int32_t nWidth;
    int32_t nHeight;
};

// Makes the libtiff fixtures once for the suite and keeps them in static members that all its
// tests share. The script writes the files and an index with a name, width and height for each
// page. SetUp skips a test when the script failed or listed no page, so a machine without the
// tools doesn't count as a failure.
class CCITTPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = ScratchPath("ccitt-fixtures");
        // The directory is removed first, so that files from an earlier run can't be taken for
        // ones the script did not make this time.
        std::string const command = "rm -rf '" + s_dir + "' && mkdir -p '" + s_dir + "' && python3 '" +
                                    vorlex_test::SourceDir() + "/ruvfilterccitt_peer.py' make '" + s_dir + "'";
        s_bReady = std::system(command.c_str()) == 0;
        s_pages.clear(); // the suite may be set up again in the process (--gtest_repeat)
        std::ifstream index(s_dir + "/index");
        SPage page;
        while (index >> page.name >> page.nWidth >> page.nHeight)
            s_pages.push_back(page);
    }
    void SetUp() override
    {
        if (!s_bReady || s_pages.empty())
            GTEST_SKIP() << "tiffcp (libtiff-tools) and python3 are needed for the fax fixtures";
    }
    static std::string s_dir;
    static bool s_bReady;
    static std::vector<SPage> s_pages;
};

std::string CCITTPeer::s_dir;
bool CCITTPeer::s_bReady = false;
std::vector<SPage> CCITTPeer::s_pages;

// szMode also ends the fixture file names, so it has to match what the script writes. An
// nT4Options below 0 means that there are none, and is passed to the script as "-".
struct SMode {
    char const* szMode;
    int32_t nK;
    bool bEncodedByteAlign;
    int nT4Options; // for wrapping our own strips
};

// The options value is a set of bits: 1 for two-dimensional coding and 4 for fill bits, so 5 is
// both. Group4StripsRecognisedWhenReproduced takes the last entry by its index, 3, so a mode put
// in before it would change what that test reads.
SMode const kModes[] = {
    {"g3:1d", 0, false, 0},
    {"g3:2d", 4, false, 1},
    {"g3:2d:fill", 4, true, 5},
    {"g4", -1, false, -1},
};

// Describes a libtiff strip to the decoder: EOLs are expected for both Group 3 forms and not for
// Group 4. The row count is left at its default, so a caller that turns end-of-block off has to
// set it.
CCCITTParameters ParametersFor(SMode const& mode, SPage const& page)
{
    CCCITTParameters p;
    p.m_nK = mode.nK;
    p.m_nColumns = page.nWidth;
    p.m_bBlackIs1 = true; // the pages are min-is-white
    p.m_bEndOfLine = mode.nK >= 0;
    p.m_bEncodedByteAlign = mode.bEncodedByteAlign;
    return p;
}

TEST_F(CCITTPeer, DecodesTiffcpStripsBitExact)
{
    for (SPage const& page : s_pages) {
        for (SMode const& mode : kModes) {
            std::string const base = s_dir + "/" + page.name + "." + mode.szMode;
            TBytes const strip = ReadFileBytes(base + ".strip");
            TBytes const expected = ReadFileBytes(base + ".rows");
            ASSERT_FALSE(expected.empty()) << base;
            // Rounded up to whole bytes: 10 columns take 2 bytes, of which 6 bits are spare.
            uint64_t const nRowBytes = (static_cast<uint64_t>(page.nWidth) + 7) / 8;
            // The strip's end is found in two ways: by its end code, or by counting rows with
            // end-of-block off. Both have to give the same rows.
            for (bool bEndOfBlock : {true, false}) {
                // One row is the smallest read that delivers anything. Three rows and a byte is no
                // whole number of rows, and the last size takes in many rows at once.
                for (uint64_t nChunk : {nRowBytes, nRowBytes * 3 + 1, uint64_t{1} << 20}) {
                    // Built anew on each pass because the filter writes to its parameters.
                    CCCITTParameters p = ParametersFor(mode, page);
                    p.m_bEndOfBlock = bEndOfBlock;
                    p.m_nRows = bEndOfBlock ? 0 : page.nHeight;
                    SResult const r = DecodeWith(strip, &p, nChunk);
                    EXPECT_EQ(r.data, expected) << base << " chunk " << nChunk << " eob " << bEndOfBlock;
                    EXPECT_TRUE(r.codes.empty()) << base;
                }
            }
            // White as 1: every byte inverted apart from the row's spare bits.
            CCCITTParameters p = ParametersFor(mode, page);
            p.m_bBlackIs1 = false;
            TBytes const inverted = DecodeWith(strip, &p).data;
            ASSERT_EQ(inverted.size(), expected.size());
            int const nSpare = static_cast<int>(nRowBytes * 8 - static_cast<uint64_t>(page.nWidth));
            for (size_t i = 0; i < expected.size(); ++i) {
                // For 10 columns nSpare is 6 and the last byte's mask is 0xC0. The spare bits must
                // stay 0 in the inverted output too, so a plain inversion of every byte would fail
                // on widths that are no multiple of 8.
                unsigned const nMask = (i % nRowBytes == nRowBytes - 1) ? (0xFFu << nSpare) & 0xFFu : 0xFFu;
                ASSERT_EQ(inverted[i], (~expected[i]) & nMask) << base << " byte " << i;
            }
            // Bit-reversed input.
            TBytes reversed = strip;
            for (auto& b : reversed)
                b = RUV::g_swapbits[b];
            p = ParametersFor(mode, page);
            p.m_bReverseBits = true;
            EXPECT_EQ(DecodeWith(reversed, &p).data, expected) << base << " reversed";
        }
    }
}

TEST_F(CCITTPeer, EncodedStripsDecodeInLibtiff)
{
    // One run of the peer for all strips: starting processes is the slow part.
    std::string arguments;
    std::vector<std::pair<std::string, TBytes>> checks;
    for (SPage const& page : s_pages) {
        // The page's own rows, one file for all modes; DecodesTiffcpStripsBitExact reads a file
        // for each mode instead.
        TBytes const rows = ReadFileBytes(s_dir + "/" + page.name + ".rows");
        for (SMode const& mode : kModes) {
            std::string const base = s_dir + "/" + page.name + "." + mode.szMode;
            CCCITTParameters p = ParametersFor(mode, page);
            // The alignment in the fill mode's entry describes how to read the strip. When
            // writing, the same effect comes from fill bits before each EOL, so one flag is turned
            // off and the other takes its value.
            p.m_bEncodedByteAlign = false;
            p.m_bFillBits = mode.bEncodedByteAlign;
            // Written in pieces of five rows, so two-dimensional rows have to find their reference
            // row from an earlier write.
            TBytes const ours = EncodeWith(rows, p, (static_cast<uint64_t>(page.nWidth) + 7) / 8 * 5);
            if (mode.nK < 0) {
                // Group 4 has one coding: the same bytes as libtiff's.
                EXPECT_EQ(ours, ReadFileBytes(base + ".strip")) << base;
            }
            WriteFileBytes(base + ".ours", ours);
            // Six arguments for each strip: input, width, height, 4 or 3 for the group, the
            // options and the output. The script is to write the rows it decodes to that output
            // file, which is compared after the one run at the end.
            arguments += " '" + base + ".ours' " + std::to_string(page.nWidth) + " " + std::to_string(page.nHeight) +
                         (mode.nK < 0 ? " 4 " : " 3 ") +
                         (mode.nT4Options < 0 ? std::string("-") : std::to_string(mode.nT4Options)) + " '" + base +
                         ".ours.rows'";
            checks.emplace_back(base + ".ours.rows", rows);
            // And through our decoder, also with the PDF alignment and without EOLs.
            CCCITTParameters d = ParametersFor(mode, page);
            // Off here although the strip may have been written with fill bits: zeros before an
            // EOL can be read as part of it, so the decoder needs no alignment for them.
            d.m_bEncodedByteAlign = false;
            EXPECT_EQ(DecodeWith(ours, &d).data, rows) << base;
            for (bool bEndOfLine : {false, true}) {
                CCCITTParameters e = ParametersFor(mode, page);
                e.m_bEndOfLine = bEndOfLine;
                // Rows start on byte boundaries, with and without EOLs, and every byte is
                // bit-reversed. Both sides get the same settings, so this shows that they agree
                // with each other, not that libtiff would read the result.
                e.m_bEncodedByteAlign = true;
                e.m_bReverseBits = true;
                CCCITTParameters f = e;
                EXPECT_EQ(DecodeWith(EncodeWith(rows, e), &f).data, rows) << base << " eol " << bEndOfLine;
            }
        }
    }
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvfilterccitt_peer.py' decode" + arguments;
    // Stops here on failure, since the output files compared below might not have been written.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (auto const& [path, rows] : checks)
        EXPECT_EQ(ReadFileBytes(path), rows) << path;
}

// --- Encoder edge cases ----------------------------------------------------------------

TEST(CCITTFaxEncode, KnownAnswers)
{
    CCCITTParameters p;
    // An all-white default row, then RTC, padded with zeros.
    EXPECT_EQ(EncodeWith(TBytes(216, 0xFF), p), Bits(kWhiteRow + Repeat(kEOL, 6)));
    // Group 4: EOFB after the rows.
    p.m_nK = -1;
    // A white row below the white line assumed above the first one is a single V0, one bit. With
    // the 24 bits of EOFB that is 25 bits, padded to 4 bytes.
    EXPECT_EQ(EncodeWith(TBytes(216, 0xFF), p), Bits("1" + Repeat(kEOL, 2)));
    // A run of 3000: make-up 2560, make-up 384, terminating 56; a row starting black has a
    // white 0 first.
    CCCITTParameters q;
    // 375 bytes are one row of 3000 columns. End-of-block is off so that the expected bits are
    // those of the row alone. The make-up code for 2560 is the same in both rows; those for 384
    // and 56 depend on the colour.
    q.m_nColumns = 3000;
    q.m_bEndOfBlock = false;
    EXPECT_EQ(EncodeWith(TBytes(375, 0x00), q), Bits("00110101 000000011111 000000110100 000000101000"));
    EXPECT_EQ(EncodeWith(TBytes(375, 0xFF), q), Bits("000000011111 00110111 01011001"));
    // K 4 with EOL: rows 0 and 4 one-dimensional, RTC as EOL 1 six times.
    CCCITTParameters k;
    k.m_nK = 4;
    k.m_nColumns = 8;
    k.m_bEndOfLine = true;
    std::string expected;
    // Row 0 and row 4 carry tag 1 and the code for white 8, 10011. The rows between them carry tag
    // 0 and one V0.
    for (int i = 0; i < 5; ++i)
        expected += kEOL + (i % 4 == 0 ? "1 10011" : "0 1");
    EXPECT_EQ(EncodeWith(TBytes(5, 0xFF), k), Bits(expected + Repeat(kEOL + "1", 6)));
    // FillBits with EOL: each EOL ends on a byte boundary.
    k.m_nK = 0;
    k.m_bFillBits = true;
    // Before the first EOL 4 zeros make 4 + 12 = 16 bits. A row of 5 bits then takes 7 zeros, and
    // 5 + 7 + 12 = 24 bits end on a byte again. The first EOL of the RTC is filled in the same way
    // and the other five follow it directly.
    EXPECT_EQ(EncodeWith(TBytes(2, 0xFF), k), Bits("0000" + kEOL + "10011 0000000" + kEOL + "10011 0000000" + Repeat(kEOL, 6)));
}

TEST(CCITTFaxEncode, FailedFinalFlushIsReported)
{
    // The window of 8192 bytes holds the few bytes of this row, so Write returns success and the
    // refusal first shows when the encoder is destroyed. By then there is no return value left, so
    // the context is the way to learn of it, and it has to outlive the encoder.
    auto* pSink = new CScriptStream({}, 8192);
    pSink->m_bFailWrites = true;
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    CRecordingContext context;
    {
        CCCITTParameters p;
        RUV::CObjectPtr<TByteStream> pEncoder(new RUV::CCCITTFaxEncodeFilter(pSink, &p, &context));
        TBytes const row(216, 0xFF);
        EXPECT_EQ(pEncoder->Write(row.data(), row.size()), row.size());
    }
    EXPECT_EQ(context.m_codes, (std::vector<TPDFErrorCode>{0x80300061}));
}

} // namespace

namespace {

// FNV-1a over the encoded bytes.
uint64_t Digest(TBytes const& data)
{
    // The start value and the multiplier are part of the recorded digests: change either and the
    // whole table in EncodedBytesUnchanged has to be recorded again. The product wraps modulo
    // 2^64, which unsigned arithmetic defines.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : data)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Rows of a page: blank, noise, text-like strokes and bars, and rows with a stray bit
// past the last column (the padding must not count).
TBytes FixtureRows(int nKind, int32_t nColumns, int32_t nRows)
{
    // 13 columns take 2 bytes with 3 spare bits. Odd rows flip those with 0xFF >> 5 = 0x07 at the
    // end of the loop, so an encoder that let a run go on into the padding would give other bytes.
    uint64_t const nRowBytes = (static_cast<uint64_t>(nColumns) + 7) / 8;
    // Every row starts as 1 bits and black clears them, so the colour names hold for m_bBlackIs1
    // false. With it set, the same bytes stand for the opposite colours.
    TBytes rows(nRowBytes * static_cast<uint64_t>(nRows), 0xFF);
    // Seeded from the kind and the width, so each table entry gets the same page on every run. The
    // number and order of calls to next are part of the page: one more call changes the rows after
    // it and with them the digests.
    uint32_t nSeed = 12345u + static_cast<uint32_t>(nKind * 7919 + nColumns);
    auto next = [&nSeed] {
        nSeed = nSeed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so eight of them are
        // dropped.
        return nSeed >> 8;
    };
    for (int32_t y = 0; y < nRows; ++y) {
        unsigned char* const pRow = rows.data() + nRowBytes * static_cast<uint64_t>(y);
        // Paints columns x0 up to but not including x1, cut to the page. The cut is needed on
        // narrow pages: with one column the bar of kind 2 asks for more than 300 columns, and the
        // default kind starts at -2.
        auto black = [&](int32_t x0, int32_t x1) {
            for (int32_t x = std::max(0, x0); x < std::min(nColumns, x1); ++x)
                pRow[x >> 3] = static_cast<unsigned char>(pRow[x >> 3] & ~(0x80 >> (x & 7)));
        };
        switch (nKind) {
        case 0: // blank
            break;
        case 1: // noise
            for (uint64_t i = 0; i < nRowBytes; ++i)
                pRow[i] = static_cast<unsigned char>(next());
            break;
        case 2: // strokes of text and bars, with long runs between
            // Steps of 9 to 48 columns and strokes 1 to 6 wide. The condition leaves out the last
            // 12 of every 36 rows, as the space between lines of text, but the step is still drawn
            // there.
            for (int32_t x = 0; x < nColumns; x += 9 + static_cast<int32_t>(next() % 40)) {
                if ((y / 12) % 3 != 2)
                    black(x, x + 1 + static_cast<int32_t>(next() % 6));
            }
            // In the first 4 of every 50 rows a bar starts at a fifth of the width. It grows by a
            // column each row, so its right edge moves while the left one stays.
            if (y % 50 < 4)
                black(nColumns / 5, nColumns / 5 + 300 + y);
            break;
        case 3: // all black but for one white pixel moving across
            // The byte with the white pixel is assigned whole. With one column that pixel is the
            // entire row, so the page is blank; its digests in the table equal those of kind 0
            // although the padding differs.
            std::memset(pRow, 0x00, nRowBytes);
            pRow[(y % nColumns) >> 3] = static_cast<unsigned char>(0x80 >> ((y % nColumns) & 7));
            break;
        default: // a picture of vertical stripes that drift, ending next to the last column
            for (int32_t x = (y % 17); x < nColumns; x += 17)
                black(x, x + 5);
            black(nColumns - 3, nColumns);
            break;
        }
        // Padding bits past the last column set against the row's colour.
        if (nColumns % 8 != 0 && y % 2 == 1)
            pRow[nRowBytes - 1] = static_cast<unsigned char>(pRow[nRowBytes - 1] ^ (0xFFu >> (nColumns % 8)));
    }
    return rows;
}

} // namespace

// The encoded bytes of a table of pages and parameters, recorded from the encoder as it
// first was: faster run finding must not change one bit.
TEST(CCITTFaxEncode, EncodedBytesUnchanged)
{
    struct SCase {
        int nKind;
        int32_t nColumns;
        int32_t nRows;
        int32_t nK;
        bool bBlackIs1;
        bool bByteAlign;
        bool bEndOfLine;
        bool bFillBits;
        uint64_t nDigest;
    };
    // Five sets of parameters for each kind and width. Blank Group 4 pages of 30 rows have one
    // digest for the widths 1 to 64, since each row is a single V0 whatever its width; the Group 3
    // digests differ there because the run length is written out.
    SCase const cases[] = {
        // kind, columns, rows, K, BlackIs1, EncodedByteAlign, EndOfLine, FillBits, digest
        {0, 1, 30, -1, false, false, false, false, 0xDE1A5296C89AD122ull},
        {0, 1, 30, 0, false, false, false, false, 0x5CC867F46031AC26ull},
        {0, 1, 30, 4, true, false, true, false, 0x4041EB3166221A6Bull},
        {0, 1, 30, -1, true, true, false, false, 0xD7CB34D26FBF3BA6ull},
        {0, 1, 30, 0, false, true, true, true, 0xD0852192678EC470ull},
        {0, 7, 30, -1, false, false, false, false, 0xDE1A5296C89AD122ull},
        {0, 7, 30, 0, false, false, false, false, 0x06E87BE15CC238A7ull},
        {0, 7, 30, 4, true, false, true, false, 0x7E6CE04A433375B2ull},
        {0, 7, 30, -1, true, true, false, false, 0x032C4354D14A8897ull},
        {0, 7, 30, 0, false, true, true, true, 0x43DC9E550C543ECEull},
        {0, 13, 30, -1, false, false, false, false, 0xDE1A5296C89AD122ull},
        {0, 13, 30, 0, false, false, false, false, 0x7A5C51FBED7C49C3ull},
        {0, 13, 30, 4, true, false, true, false, 0xAA73936EE1E432ABull},
        {0, 13, 30, -1, true, true, false, false, 0x99D7CF9AC466B954ull},
        {0, 13, 30, 0, false, true, true, true, 0x98DA9F11C6961890ull},
        {0, 64, 30, -1, false, false, false, false, 0xDE1A5296C89AD122ull},
        {0, 64, 30, 0, false, false, false, false, 0xFCF665FE354346FEull},
        {0, 64, 30, 4, true, false, true, false, 0x99A555B8A95EC3FBull},
        {0, 64, 30, -1, true, true, false, false, 0xC2E4C32D0A8964D0ull},
        {0, 64, 30, 0, false, true, true, true, 0x3D9FE6B85084488Aull},
        {0, 1728, 40, -1, false, false, false, false, 0x6ADF0908B706B493ull},
        {0, 1728, 40, 0, false, false, false, false, 0xEEE76AC800B385CDull},
        {0, 1728, 40, 4, true, false, true, false, 0x6D50FA9AE48A604Aull},
        {0, 1728, 40, -1, true, true, false, false, 0x2BB342B48CCC86A2ull},
        {0, 1728, 40, 0, false, true, true, true, 0xD79BA239B5A98A86ull},
        {0, 2481, 40, -1, false, false, false, false, 0x6ADF0908B706B493ull},
        {0, 2481, 40, 0, false, false, false, false, 0xC452E00AD522B9B8ull},
        {0, 2481, 40, 4, true, false, true, false, 0x4B8C524A3E447AEDull},
        {0, 2481, 40, -1, true, true, false, false, 0xAAA5C7EC846F5D66ull},
        {0, 2481, 40, 0, false, true, true, true, 0x2B9A6EF7A384A546ull},
        {1, 1, 30, -1, false, false, false, false, 0x17F3EE03215D0BD8ull},
        {1, 1, 30, 0, false, false, false, false, 0x9B0E4E737DE1E2FFull},
        {1, 1, 30, 4, true, false, true, false, 0xCCE55084B58A5DF9ull},
        {1, 1, 30, -1, true, true, false, false, 0xE998B855FF1408D6ull},
        {1, 1, 30, 0, false, true, true, true, 0xBB2B3641D05C7291ull},
        {1, 7, 30, -1, false, false, false, false, 0x3113355E92924EACull},
        {1, 7, 30, 0, false, false, false, false, 0x689507E00DF550DDull},
        {1, 7, 30, 4, true, false, true, false, 0x030DD89A2C3D4A0Full},
        {1, 7, 30, -1, true, true, false, false, 0xEC34E77A863F32FDull},
        {1, 7, 30, 0, false, true, true, true, 0x594F31C16C8213FBull},
        {1, 13, 30, -1, false, false, false, false, 0x3D964268991CB5C7ull},
        {1, 13, 30, 0, false, false, false, false, 0x363D444A6C47C62Eull},
        {1, 13, 30, 4, true, false, true, false, 0xBDA70221DA9BD651ull},
        {1, 13, 30, -1, true, true, false, false, 0xBE568FD17CEC510Dull},
        {1, 13, 30, 0, false, true, true, true, 0x1F09678ADDB1932Full},
        {1, 64, 30, -1, false, false, false, false, 0xB2BF7D2BB7D60D3Bull},
        {1, 64, 30, 0, false, false, false, false, 0xFE938B58478BF006ull},
        {1, 64, 30, 4, true, false, true, false, 0xF0EC2C6CC152BEC1ull},
        {1, 64, 30, -1, true, true, false, false, 0xE0C8828CFCDA76EDull},
        {1, 64, 30, 0, false, true, true, true, 0x1E25233161E89EC1ull},
        {1, 1728, 40, -1, false, false, false, false, 0x6396248C65DC0A6Dull},
        {1, 1728, 40, 0, false, false, false, false, 0x40A3A6A91AAF1139ull},
        {1, 1728, 40, 4, true, false, true, false, 0xCE734E9703AFF1F6ull},
        {1, 1728, 40, -1, true, true, false, false, 0x108B6212E9AE70A0ull},
        {1, 1728, 40, 0, false, true, true, true, 0x08467812A6871DDDull},
        {1, 2481, 40, -1, false, false, false, false, 0xD0DD42AA5AEFC3A0ull},
        {1, 2481, 40, 0, false, false, false, false, 0x08F32FB460D1E8E9ull},
        {1, 2481, 40, 4, true, false, true, false, 0x0E4F961B1844F675ull},
        {1, 2481, 40, -1, true, true, false, false, 0xC15CF23EB23D3F2Aull},
        {1, 2481, 40, 0, false, true, true, true, 0x135237120E596432ull},
        {2, 1, 30, -1, false, false, false, false, 0x16D272505FC8B6D2ull},
        {2, 1, 30, 0, false, false, false, false, 0x487907F6979BD0D5ull},
        {2, 1, 30, 4, true, false, true, false, 0xD4B219FD04082DC9ull},
        {2, 1, 30, -1, true, true, false, false, 0x7BC87141F6B2BFA6ull},
        {2, 1, 30, 0, false, true, true, true, 0xDB5A0943993AEFC8ull},
        {2, 7, 30, -1, false, false, false, false, 0xC0371B78D23814D1ull},
        {2, 7, 30, 0, false, false, false, false, 0xB422BE30AC927A2Aull},
        {2, 7, 30, 4, true, false, true, false, 0x1D7E5D48D93E20AEull},
        {2, 7, 30, -1, true, true, false, false, 0xA6236B8B81FB69E3ull},
        {2, 7, 30, 0, false, true, true, true, 0x6F6EE9E5B17F9878ull},
        {2, 13, 30, -1, false, false, false, false, 0x848ADF2F33D7D1FBull},
        {2, 13, 30, 0, false, false, false, false, 0x391C9ED3FC8E90A3ull},
        {2, 13, 30, 4, true, false, true, false, 0xAF41A37E621282D6ull},
        {2, 13, 30, -1, true, true, false, false, 0x085B2EFE2007FE7Bull},
        {2, 13, 30, 0, false, true, true, true, 0x9BBA3A859A1CF355ull},
        {2, 64, 30, -1, false, false, false, false, 0xA375A3A57F1A7460ull},
        {2, 64, 30, 0, false, false, false, false, 0x39C9F7A803794E00ull},
        {2, 64, 30, 4, true, false, true, false, 0xC3E52FF7FD528482ull},
        {2, 64, 30, -1, true, true, false, false, 0xA604796760F07591ull},
        {2, 64, 30, 0, false, true, true, true, 0xBC29D6541032C657ull},
        {2, 1728, 40, -1, false, false, false, false, 0x2E72BE3840A62C5Eull},
        {2, 1728, 40, 0, false, false, false, false, 0xFDED9B5D355D647Dull},
        {2, 1728, 40, 4, true, false, true, false, 0x6156297B62457568ull},
        {2, 1728, 40, -1, true, true, false, false, 0xEF2DD4371021E792ull},
        {2, 1728, 40, 0, false, true, true, true, 0xDCE3EE7138078CB6ull},
        {2, 2481, 40, -1, false, false, false, false, 0x21C5EAAC8E3E8955ull},
        {2, 2481, 40, 0, false, false, false, false, 0x42676D6AF44AA536ull},
        {2, 2481, 40, 4, true, false, true, false, 0x9F0C9DE652FF6265ull},
        {2, 2481, 40, -1, true, true, false, false, 0x024B4CC1DB271FE6ull},
        {2, 2481, 40, 0, false, true, true, true, 0x9994E54EFE9C35EBull},
        {3, 1, 30, -1, false, false, false, false, 0xDE1A5296C89AD122ull},
        {3, 1, 30, 0, false, false, false, false, 0x5CC867F46031AC26ull},
        {3, 1, 30, 4, true, false, true, false, 0x4041EB3166221A6Bull},
        {3, 1, 30, -1, true, true, false, false, 0xD7CB34D26FBF3BA6ull},
        {3, 1, 30, 0, false, true, true, true, 0xD0852192678EC470ull},
        {3, 7, 30, -1, false, false, false, false, 0xF407CF8FEBD57BE6ull},
        {3, 7, 30, 0, false, false, false, false, 0x1F46289EF61C710Bull},
        {3, 7, 30, 4, true, false, true, false, 0xBD6145341064B519ull},
        {3, 7, 30, -1, true, true, false, false, 0xC989D58F7D0A9A61ull},
        {3, 7, 30, 0, false, true, true, true, 0x800AD24A302ACC6Cull},
        {3, 13, 30, -1, false, false, false, false, 0xB55D631B09121B07ull},
        {3, 13, 30, 0, false, false, false, false, 0xEA591E380AEC337Dull},
        {3, 13, 30, 4, true, false, true, false, 0xBEB3DC343B0146C7ull},
        {3, 13, 30, -1, true, true, false, false, 0xC49255F0ABD0F665ull},
        {3, 13, 30, 0, false, true, true, true, 0xAC0A664E3D02EFCDull},
        {3, 64, 30, -1, false, false, false, false, 0xDAAE425EF65A74CFull},
        {3, 64, 30, 0, false, false, false, false, 0x850F4546A781ACEFull},
        {3, 64, 30, 4, true, false, true, false, 0xD0BCE06476746079ull},
        {3, 64, 30, -1, true, true, false, false, 0x468CE97CE7DD686Cull},
        {3, 64, 30, 0, false, true, true, true, 0x00E67A07A58116BAull},
        {3, 1728, 40, -1, false, false, false, false, 0x555E723357739171ull},
        {3, 1728, 40, 0, false, false, false, false, 0x53403DCC5BE4B426ull},
        {3, 1728, 40, 4, true, false, true, false, 0xA8CF2805C7ABD79Eull},
        {3, 1728, 40, -1, true, true, false, false, 0xFE01CAB1E1A1BC99ull},
        {3, 1728, 40, 0, false, true, true, true, 0x304BC526F68972A3ull},
        {3, 2481, 40, -1, false, false, false, false, 0x594C4394D6C0560Eull},
        {3, 2481, 40, 0, false, false, false, false, 0x72F44E3D39413EE4ull},
        {3, 2481, 40, 4, true, false, true, false, 0xB14670E9462EFAABull},
        {3, 2481, 40, -1, true, true, false, false, 0xF692B853A3E13357ull},
        {3, 2481, 40, 0, false, true, true, true, 0x04B0FD7E5BAA5B78ull},
        {4, 1, 30, -1, false, false, false, false, 0xDA1554F2CE2B80AEull},
        {4, 1, 30, 0, false, false, false, false, 0xA0CCEBFA90CC400Dull},
        {4, 1, 30, 4, true, false, true, false, 0x93F6437EC6CB2E2Aull},
        {4, 1, 30, -1, true, true, false, false, 0x06E3F6C9AB988ED6ull},
        {4, 1, 30, 0, false, true, true, true, 0x1E1CCE8AAA562E6Eull},
        {4, 7, 30, -1, false, false, false, false, 0xAEA3A14EE21FBD29ull},
        {4, 7, 30, 0, false, false, false, false, 0x6DFCF680593A7C67ull},
        {4, 7, 30, 4, true, false, true, false, 0xBA445C504BB5F3A2ull},
        {4, 7, 30, -1, true, true, false, false, 0xF975A443C57F62C6ull},
        {4, 7, 30, 0, false, true, true, true, 0x54D7522A429B922Eull},
        {4, 13, 30, -1, false, false, false, false, 0x9D676D4E5A9182D1ull},
        {4, 13, 30, 0, false, false, false, false, 0x5261ABAFE6AD80A6ull},
        {4, 13, 30, 4, true, false, true, false, 0xEA827C5E0C4CD800ull},
        {4, 13, 30, -1, true, true, false, false, 0xD2546F2DBDB6B052ull},
        {4, 13, 30, 0, false, true, true, true, 0x5AAAC0F425B7E976ull},
        {4, 64, 30, -1, false, false, false, false, 0x814AF46BFEB0137Dull},
        {4, 64, 30, 0, false, false, false, false, 0x08BA340579102F94ull},
        {4, 64, 30, 4, true, false, true, false, 0x9538E3391C4D382Eull},
        {4, 64, 30, -1, true, true, false, false, 0x03160CE857FC5B5Bull},
        {4, 64, 30, 0, false, true, true, true, 0x976F9492F0730D92ull},
        {4, 1728, 40, -1, false, false, false, false, 0xD2EDF51519085E92ull},
        {4, 1728, 40, 0, false, false, false, false, 0x20FC274BD11B8CB8ull},
        {4, 1728, 40, 4, true, false, true, false, 0x634A3753E503F5D9ull},
        {4, 1728, 40, -1, true, true, false, false, 0x7085838A5C312658ull},
        {4, 1728, 40, 0, false, true, true, true, 0xF3DF5E8C39E95837ull},
        {4, 2481, 40, -1, false, false, false, false, 0x76A2B55BEBA90C4Eull},
        {4, 2481, 40, 0, false, false, false, false, 0xBB607F4A2EDC2728ull},
        {4, 2481, 40, 4, true, false, true, false, 0x920398AECEF3A5A8ull},
        {4, 2481, 40, -1, true, true, false, false, 0xDBC97E83466603B4ull},
        {4, 2481, 40, 0, false, true, true, true, 0x45CECE753AFE86BEull},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.nKind << " columns " << c.nColumns << " K " << c.nK);
        CCCITTParameters p;
        p.m_nColumns = c.nColumns;
        p.m_nRows = c.nRows;
        p.m_nK = c.nK;
        p.m_bBlackIs1 = c.bBlackIs1;
        p.m_bEncodedByteAlign = c.bByteAlign;
        p.m_bEndOfLine = c.bEndOfLine;
        p.m_bFillBits = c.bFillBits;
        TBytes const rows = FixtureRows(c.nKind, c.nColumns, c.nRows);
        // Written in pieces of odd sizes as well as at once.
        uint64_t const nDigest = Digest(EncodeWith(rows, p));
        // Three rows to a write, so the reference row and the count of rows since the last
        // one-dimensional row have to survive between writes. This compares two runs of the same
        // encoder; the line below compares with the recorded one.
        EXPECT_EQ(nDigest, Digest(EncodeWith(rows, p, (static_cast<uint64_t>(c.nColumns) + 7) / 8 * 3)));
        EXPECT_EQ(c.nDigest, nDigest);
    }
}

// --- Group 4 data that encoding reproduces ----------------------------------------------

// The check of a stream, which reads it in pieces of at most nMaxRead bytes (codes span
// them), with the bytes' bit order reversed first when bReverse.
bool StreamIsCanonical(TBytes const& data, int32_t nColumns, int32_t nRows, uint64_t nMaxRead, bool bReverse = false)
{
    // Works on a copy, so the caller can check the same data in both bit orders. The check is told
    // of the reversal and has to undo it, so the answer must not depend on bReverse.
    TBytes bytes = data;
    if (bReverse) {
        for (unsigned char& c : bytes)
            c = RUV::g_swapbits[c];
    }
    auto* const pSource = new CScriptStream(bytes);
    pSource->m_nMaxRead = nMaxRead;
    RUV::CObjectPtr<TByteStream> const pHold(pSource);
    return RUV::IsCanonicalGroup4Stream(pSource, nColumns, nRows, bReverse);
}

// Whatever the encoder writes is recognised; changed, damaged or differently coded data
// is not.
TEST(CCITTGroup4, ReproducibleDataRecognised)
{
    for (int nKind = 0; nKind < 5; ++nKind) {
        for (int32_t nColumns : {1, 7, 13, 64, 1728, 2481}) {
            for (bool bBlackIs1 : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kind " << nKind << " columns " << nColumns << " " << bBlackIs1);
                int32_t const nRows = 40;
                CCCITTParameters p;
                p.m_nK = -1;
                p.m_nColumns = nColumns;
                p.m_bBlackIs1 = bBlackIs1;
                // The digest pages are used again, so noise, long runs and padding set against the
                // row's colour are all covered.
                TBytes const data = EncodeWith(FixtureRows(nKind, nColumns, nRows), p);
                EXPECT_TRUE(RUV::IsCanonicalGroup4(data.data(), data.size(), nColumns, nRows));
                EXPECT_TRUE(StreamIsCanonical(data, nColumns, nRows, 5));
                EXPECT_TRUE(StreamIsCanonical(data, nColumns, nRows, 4096, true));
                // One row too many fails because EOFB stands where that row should be. One row too
                // few, further down, fails because a row's codes stand where EOFB should be.
                EXPECT_FALSE(StreamIsCanonical(data, nColumns, nRows + 1, 3));
                EXPECT_FALSE(RUV::IsCanonicalGroup4(data.data(), data.size(), nColumns, nRows + 1));
                EXPECT_FALSE(RUV::IsCanonicalGroup4(data.data(), data.size(), nColumns, nRows - 1));
                // Without its last byte the EOFB is no longer whole.
                EXPECT_FALSE(RUV::IsCanonicalGroup4(data.data(), data.size() - 1, nColumns, nRows));
                TBytes longer = data;
                // Even a zero byte is too much: the zeros after EOFB may fill its last byte and no
                // more.
                longer.push_back(0);
                EXPECT_FALSE(RUV::IsCanonicalGroup4(longer.data(), longer.size(), nColumns, nRows));
                // Read as narrower rows it is recognised exactly when it would be written so
                // (blank rows are coded alike at every width).
                if (nColumns > 1) {
                    CCCITTParameters n = p;
                    n.m_nColumns = nColumns - 1;
                    TBytes const narrow = DecodeWith(data, &n).data;
                    CCCITTParameters e = p;
                    e.m_nColumns = nColumns - 1;
                    // (nColumns + 6) / 8 is the row size for one column less: for 13 columns, 12
                    // are left and 18 / 8 gives 2 bytes. The size is compared first because damage
                    // may end the decoding early, and then the row count is wrong whatever the
                    // bytes say.
                    bool const bSame = narrow.size() == static_cast<size_t>(nRows) * ((nColumns + 6) / 8) &&
                                       EncodeWith(narrow, e) == data;
                    EXPECT_EQ(RUV::IsCanonicalGroup4(data.data(), data.size(), nColumns - 1, nRows), bSame);
                }
            }
        }
    }
    EXPECT_FALSE(RUV::IsCanonicalGroup4(nullptr, 0, 16, 1));
    TBytes const empty;
    EXPECT_FALSE(RUV::IsCanonicalGroup4(empty.data(), 0, 16, 1));

    // The same rows coded otherwise decode alike but would be written differently.
    struct SCase {
        // In the third case white 128 + 2 = 130 and black 64 + 6 = 70 fill the 200 columns. The
        // fourth writes the same 130 as 64 + 64 + 2: it decodes alike, but the encoder takes the
        // largest make-up code that fits. A horizontal code for an all-white row needs a black run
        // of 0, where the encoder spends one bit on V0.
        char const* szWhat;
        int32_t nColumns;
        std::string bits;
        bool bReproducible;
    } const cases[] = {
        {"white row, vertical", 16, "1", true},
        {"white row, horizontal", 16, "001 101010 0000110111", false},
        {"130 white 70 black", 200, "001 10010 0111 0000001111 0010", true},
        {"130 white as two make-up codes", 200, "001 11011 11011 0111 0000001111 0010", false},
        // The encoder never passes to the width: the row ends there by a vertical code.
        {"a pass to the width", 16, "0001", false},
        {"a pass to the width after changes", 16, "001 0111 11 0001", false},
        {"the row's end after changes by V0", 16, "001 0111 11 1", true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Each case is one row, closed with EOFB, so a refusal comes from the coding of the row
        // and not from a missing end.
        TBytes const data = Bits(c.bits + Repeat(kEOL, 2));
        EXPECT_EQ(RUV::IsCanonicalGroup4(data.data(), data.size(), c.nColumns, 1), c.bReproducible);
        CCCITTParameters p;
        p.m_nK = -1;
        p.m_nColumns = c.nColumns;
        TBytes const rows = DecodeWith(data, &p).data;
        // Fresh parameters again, because decoding had p through a pointer and may have changed
        // it.
        CCCITTParameters q;
        q.m_nK = -1;
        q.m_nColumns = c.nColumns;
        // Tests the table's own claim as well: reproducible has to mean that encoding the decoded
        // row gives these very bytes.
        EXPECT_EQ(EncodeWith(rows, q) == data, c.bReproducible);
    }
    // Bits after EOFB that are not zero.
    TBytes padded = Bits("1" + Repeat(kEOL, 2));
    ASSERT_EQ(padded.size(), 4u);
    // 25 bits are used, so the last byte has seven padding bits, and this sets the lowest of them.
    padded[3] = static_cast<unsigned char>(padded[3] | 1);
    EXPECT_FALSE(RUV::IsCanonicalGroup4(padded.data(), padded.size(), 16, 1));
}

// Images that take the check's shortcuts: runs of V0 codes longer than one step takes and
// crossing row ends, rows without changes by the hundred (more than a bit buffer holds),
// a change at the last column, rows ending on vertical codes to the width (found by the
// step after them, also the last row's, whose next bits are EOFB), many short rows (row
// ends at every step between two refills), horizontal codes whose two runs take one lookup
// or not (codes of every length, make-ups) followed by the steps that need no refill, a
// horizontal run passing many reference changes, and runs of 2560 and more. The encoder's data is recognised, from memory and from a stream read
// in small pieces; each of its bits flipped is recognised exactly when encoding the rows
// it decodes to gives it again.
TEST(CCITTGroup4, RunsRowEndsAndBlankRows)
{
    // The bar image shows how a case is reached. The row above has 25 single dots from column 50
    // on, which are 50 changes. The bar runs from 10 to 110, and 10 is too far from 50 for a
    // vertical code, so one horizontal code with runs of 10 and 100 passes all of them. In the
    // widest image a white run of 2600 takes the make-up code for 2560 and 40 more.
    struct SImage {
        char const* szWhat;
        int32_t nColumns;
        int32_t nRows;
        // Whether pixel x of row y is black.
        bool (*pBlack)(int32_t x, int32_t y, int32_t nColumns);
    } const images[] = {
        {"stripes repeated (40 V0 codes a row)", 80, 12, [](int32_t x, int32_t, int32_t) { return x % 4 < 2; }},
        {"stripes shifting now and then", 77, 16,
         [](int32_t x, int32_t y, int32_t) { return ((x + (y / 5)) % 6) < 3; }},
        {"200 blank rows around a dot", 40, 403,
         [](int32_t x, int32_t y, int32_t) { return y == 200 && x == 17; }},
        {"all blank", 16, 300, [](int32_t, int32_t, int32_t) { return false; }},
        {"the last column black", 33, 20, [](int32_t x, int32_t, int32_t n) { return x == n - 1; }},
        {"the first and last columns", 9, 30, [](int32_t x, int32_t y, int32_t n) { return (x == 0 || x == n - 1) && y % 7 != 3; }},
        {"a bar below fine stripes (one horizontal code past them)", 120, 6,
         [](int32_t x, int32_t y, int32_t) { return y % 2 == 0 ? (x >= 50 && x < 100 && x % 2 == 0) : (x >= 10 && x < 110); }},
        {"the right edge moving (vertical codes to the width)", 24, 40,
         [](int32_t x, int32_t y, int32_t n) { return x >= n - 7 && x < n - (y * 5 % 7) % 4; }},
        {"many short rows ending on every kind of code", 11, 150,
         [](int32_t x, int32_t y, int32_t) { return (static_cast<uint32_t>(x * 7 + y * 3 + (y / 4) * x) % 5) < 2; }},
        {"runs of many lengths", 300, 12,
         [](int32_t x, int32_t y, int32_t) { return ((x + y * 13) / (1 + (y * 37) % 90)) % 3 == 0; }},
        {"runs of 2560 and more", 5000, 5,
         [](int32_t x, int32_t y, int32_t) { return y == 2 ? (x >= 2600 && x < 4990) : (y == 4 && x == 4999); }},
    };
    for (SImage const& image : images) {
        SCOPED_TRACE(image.szWhat);
        int32_t const nRowBytes = (image.nColumns + 7) / 8;
        // Zero bits are white here because m_bBlackIs1 is set below, so just the black pixels have
        // to be set.
        TBytes rows(static_cast<size_t>(nRowBytes) * static_cast<size_t>(image.nRows), 0);
        for (int32_t y = 0; y < image.nRows; ++y)
            for (int32_t x = 0; x < image.nColumns; ++x)
                if (image.pBlack(x, y, image.nColumns))
                    rows[static_cast<size_t>(y * nRowBytes + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        CCCITTParameters p;
        p.m_nK = -1;
        p.m_nColumns = image.nColumns;
        p.m_bBlackIs1 = true;
        TBytes const data = EncodeWith(rows, p);
        EXPECT_TRUE(RUV::IsCanonicalGroup4(data.data(), data.size(), image.nColumns, image.nRows));
        for (uint64_t nMaxRead : {1, 3, 8, 4096})
            EXPECT_TRUE(StreamIsCanonical(data, image.nColumns, image.nRows, nMaxRead)) << nMaxRead;
        EXPECT_FALSE(RUV::IsCanonicalGroup4(data.data(), data.size(), image.nColumns, image.nRows + 1));
        EXPECT_FALSE(RUV::IsCanonicalGroup4(data.data(), data.size(), image.nColumns, image.nRows - 1));
        // Goes through every bit, including those of EOFB and the padding. Each flip costs a
        // decoding, mostly an encoding when the size fits, and two checks, which is why the images
        // are small or simple.
        for (size_t nBit = 0; nBit < data.size() * 8; ++nBit) {
            TBytes flipped = data;
            flipped[nBit / 8] = static_cast<unsigned char>(flipped[nBit / 8] ^ (0x80 >> (nBit % 8)));
            CCCITTParameters d = p;
            // Set on a copy because the filter may write to it; p is still needed unchanged for
            // the next encoding.
            d.m_nRows = image.nRows;
            TBytes const decoded = DecodeWith(flipped, &d).data;
            // Compared with the flipped bytes and not with the original data: a flip may turn them
            // into the proper coding of another image, and then they have to be recognised. A flip
            // in the padding decodes to the same rows but encodes to the original bytes, so it has
            // to be refused.
            bool const bSame = decoded.size() == rows.size() && EncodeWith(decoded, p) == flipped;
            ASSERT_EQ(RUV::IsCanonicalGroup4(flipped.data(), flipped.size(), image.nColumns, image.nRows), bSame)
                << "bit " << nBit;
            ASSERT_EQ(StreamIsCanonical(flipped, image.nColumns, image.nRows, 3), bSame) << "bit " << nBit;
        }
    }
}

// Rows that decode alike, coded as the encoder codes them and otherwise: only its coding,
// ended by EOFB and zero bits to the byte, is recognised, from memory or from a stream read
// in pieces of any size.
TEST(CCITTGroup4, OtherCodingRefused)
{
    std::string const kEOFB = Repeat(kEOL, 2);
    // 16 columns: 4 white, 12 black (horizontal, then the same row again as two V0s).
    std::string const kSplit = "001 1011 0000111";
    // 4 white, 4 black, 8 white; below it a white row, which passes b1 and b2.
    std::string const kBar = "001 1011 011 1";
    struct SCase {
        char const* szWhat;
        int32_t nColumns;
        int32_t nRows;
        TBytes data;
        bool bReproducible;
    };
    // The row takes 14 bits, the two V0s 2 and EOFB 24: 40 bits, exactly five bytes. The zero
    // added here is thus a whole byte too many and not padding.
    TBytes withTrailingByte = Bits(kSplit + "11" + kEOFB);
    withTrailingByte.push_back(0);
    // A third row, white below white (one V0), leaves seven bits of padding.
    TBytes withPaddingBit = Bits(kBar + "0001 1" + "1" + kEOFB);
    // 11 bits for the bar row, 5 for the white row below it, 1 for the third and 24 for EOFB. This
    // leaves seven padding bits in the sixth byte, of which the next line sets the last.
    ASSERT_EQ(withPaddingBit.size(), 6u); // 41 bits
    withPaddingBit[5] = static_cast<unsigned char>(withPaddingBit[5] | 1);
    // Most refused cases differ from an accepted one in a single respect, such as the coding of
    // the second row or the end code. The 64 white need the code for white 0 after the make-up
    // code: a run is not finished without a terminating code.
    SCase const cases[] = {
        {"the encoder's V0s", 16, 2, Bits(kSplit + "11" + kEOFB), true},
        {"a V0 written as horizontal", 16, 2, Bits(kSplit + "001 1011 0000111" + kEOFB), false},
        {"the encoder's pass", 16, 2, Bits(kBar + "0001 1" + kEOFB), true},
        {"a pass written as horizontal", 16, 2, Bits(kBar + "001 101010 0000110111" + kEOFB), false},
        {"64 white then 16 black", 80, 1, Bits("001 11011 00110101 0000010111" + kEOFB), true},
        {"a run with an extra make-up code", 200, 1, Bits("001 11011 11011 0111 0000001111 0010" + kEOFB), false},
        {"one EOL, not EOFB", 16, 2, Bits(kSplit + "11" + kEOL), false},
        {"no EOFB", 16, 2, Bits(kSplit + "11"), false},
        {"EOFB cut short", 16, 2, Bits(kSplit + "11" + kEOL + "00000000"), false},
        {"a byte after EOFB", 16, 2, withTrailingByte, false},
        {"three rows", 16, 3, Bits(kBar + "0001 1" + "1" + kEOFB), true},
        {"a one bit in the padding", 16, 3, withPaddingBit, false},
        {"a row too few", 16, 3, Bits(kSplit + "11" + kEOFB), false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        EXPECT_EQ(RUV::IsCanonicalGroup4(c.data.data(), c.data.size(), c.nColumns, c.nRows), c.bReproducible);
        // The five bytes of the first case arrive as 2, 2 and 1 with a size of 2, and singly with
        // 1, so codes and EOFB are split at many places. The answer has to be the same for each
        // size and in both bit orders.
        for (uint64_t nMaxRead : {1, 2, 3, 7, 8, 9, 4096}) {
            EXPECT_EQ(StreamIsCanonical(c.data, c.nColumns, c.nRows, nMaxRead), c.bReproducible) << nMaxRead;
            EXPECT_EQ(StreamIsCanonical(c.data, c.nColumns, c.nRows, nMaxRead, true), c.bReproducible) << nMaxRead;
        }
        if (c.bReproducible) {
            // What the encoder writes for the rows decoded.
            CCCITTParameters p;
            p.m_nK = -1;
            p.m_nColumns = c.nColumns;
            TBytes const rows = DecodeWith(c.data, &p).data;
            CCCITTParameters q;
            q.m_nK = -1;
            q.m_nColumns = c.nColumns;
            EXPECT_EQ(EncodeWith(rows, q), c.data);
        }
    }
    EXPECT_FALSE(RUV::IsCanonicalGroup4Stream(nullptr, 16, 1, false));
    // The same data is accepted in the last line with 16 columns and one row, so these two are
    // refused for their zero width and zero height alone.
    EXPECT_FALSE(StreamIsCanonical(Bits("1" + kEOFB), 0, 1, 8));
    EXPECT_FALSE(StreamIsCanonical(Bits("1" + kEOFB), 16, 0, 8));
    EXPECT_TRUE(StreamIsCanonical(Bits("1" + kEOFB), 16, 1, 8));
}

// libtiff's Group 4 strips are recognised exactly when encoding their rows again gives
// the strip.
TEST_F(CCITTPeer, Group4StripsRecognisedWhenReproduced)
{
    // Counts the strips that were reproduced. Without it the test would also pass if no strip
    // were, with the recogniser refusing everything.
    int nReproducible = 0;
    for (SPage const& page : s_pages) {
        std::string const base = s_dir + "/" + page.name + ".g4";
        TBytes const strip = ReadFileBytes(base + ".strip");
        CCCITTParameters p = ParametersFor(kModes[3], page);
        TBytes const rows = DecodeWith(strip, &p).data;
        CCCITTParameters q = ParametersFor(kModes[3], page);
        // The expected answer is worked out and not assumed, so a strip that libtiff codes in
        // another way than the encoder here is allowed, as long as the recogniser refuses it.
        bool const bSame = EncodeWith(rows, q) == strip;
        EXPECT_EQ(RUV::IsCanonicalGroup4(strip.data(), strip.size(), page.nWidth, page.nHeight), bSame) << base;
        nReproducible += bSame ? 1 : 0;
    }
    EXPECT_GT(nReproducible, 0);
}
