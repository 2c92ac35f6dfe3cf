#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfaxtables.h>
#include <duzuru/filters/ruvfilterccitt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace codectest;
using RUV::CCCITTParameters;

// Bits written as strings of '0' and '1' (spaces ignored), padded with zeros.
TBytes Bits(std::string const& text)
{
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

std::string const kEOL = "000000000001";
// White 1728 = make-up 1728 + terminating 0.
std::string const kWhiteRow = "010011011 00110101";

struct SResult {
    TBytes data;
    std::vector<TPDFErrorCode> codes;
    bool bValid = false;
};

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
    result.codes = context.m_codes;
    return result;
}

TBytes EncodeWith(TBytes const& rows, CCCITTParameters parameters, uint64_t nChunk = 1 << 20)
{
    auto* pSink = new CScriptStream({}, 8192);
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    {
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
    EXPECT_EQ(T4::g_TermW[0].m_nCode, 0x35);
    EXPECT_EQ(T4::g_TermW[0].m_nLength, 8);
    EXPECT_EQ(T4::g_TermB[0].m_nCode, 0x37);
    EXPECT_EQ(T4::g_TermB[0].m_nLength, 10);
    EXPECT_EQ(T4::g_MakeupW[39].m_nCode, 0x1F);
    EXPECT_EQ(T4::g_MakeupW[39].m_nLength, 12);
    EXPECT_EQ(T4::g_MakeupB[39].m_nValue, 2560);
    EXPECT_EQ(T4::g_White[0x00F].m_nKind, T4::eNoCode);
    EXPECT_EQ(T4::g_White[0x001].m_nKind, T4::eEOLPrefix);
    EXPECT_EQ(T4::g_Black[0x003].m_nKind, T4::eEOLPrefix);
    EXPECT_EQ(RUV::g_swapbits[0x01], 0x80);
    EXPECT_EQ(RUV::g_swapbits[0xCA], 0x53);
    // Every code is found again by a lookup with any bits after it.
    auto check = [](auto const& codes, auto const& table, int nBits, int nKindLow, int nKindHigh) {
        for (T4::SCode const& code : codes) {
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
    check(T4::g_MakeupW, T4::g_White, 12, T4::eMakeupWhite, T4::eMakeupShared);
    check(T4::g_MakeupB, T4::g_Black, 13, T4::eMakeupBlack, T4::eMakeupShared);
    check(T4::g_V, T4::g_2D, 7, T4::eVertical, T4::eVertical);
    EXPECT_EQ(T4::g_2D[0x08].m_nKind, T4::ePass);
    EXPECT_EQ(T4::g_2D[0x10].m_nKind, T4::eHorizontal);
    EXPECT_EQ(T4::g_2D[0x01].m_nKind, T4::eNoCode);
}

TEST(CCITTFaxDecode, DefaultsThreeWhiteRowsThenRTC)
{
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
    EXPECT_EQ(r.data, (TBytes{0xC7, 0xC0, 0xFF, 0xC0}));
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
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x8030000A}));
    std::string const invalid = kEOL + "0111 0000000011111";
    p.m_nDamagedRowsBeforeError = 0;
    p.m_bEndOfLine = false;
    r = DecodeWith(Bits("0111 10 000000001000"), &p);
    EXPECT_EQ(r.codes, (std::vector<TPDFErrorCode>{0x8030000A}));
}

TEST(CCITTFaxDecode, RowsEndOfBlockAndEmptyStart)
{
    CCCITTParameters p;
    p.m_nRows = 5;
    p.m_bEndOfBlock = false;
    TBytes const data = Bits(Repeat(kWhiteRow, 8));
    EXPECT_EQ(DecodeWith(data, &p).data.size(), 5u * 216);
    p.m_nRows = 5;
    p.m_bEndOfBlock = true;
    EXPECT_EQ(DecodeWith(data, &p).data.size(), 8u * 216);
    EXPECT_EQ(p.m_nRows, 0);
    // The very first code is invalid: no row at all.
    CCCITTParameters q;
    q.m_nColumns = 8;
    SResult r = DecodeWith(Bits("00000000 1000 0111 10"), &q);
    EXPECT_TRUE(r.data.empty());
}

TEST(CCITTFaxDecode, ColumnsAndRunSumsBounded)
{
    for (int32_t nColumns : {0, -5, RUV::CCCITTFaxDecodeFilter::kMaxColumns + 1, 2147483647}) {
        CCCITTParameters p;
        p.m_nColumns = nColumns;
        EXPECT_FALSE(DecodeWith(Bits(kWhiteRow), &p).bValid) << nColumns;
    }
    // A long chain of 2560 make-up codes saturates and is cut at the row's end.
    CCCITTParameters p;
    p.m_nColumns = 16;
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
    EXPECT_EQ(r.data, (TBytes{0x9F}));
}

// --- Against libtiff -------------------------------------------------------------------

struct SPage {
    std::string name;
    int32_t nWidth;
    int32_t nHeight;
};

class CCITTPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = ScratchPath("ccitt-fixtures");
        std::string const command = "rm -rf '" + s_dir + "' && mkdir -p '" + s_dir + "' && python3 '" +
                                    vorlex_test::SourceDir() + "/ruvfilterccitt_peer.py' make '" + s_dir + "'";
        s_bReady = std::system(command.c_str()) == 0;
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

struct SMode {
    char const* szMode;
    int32_t nK;
    bool bEncodedByteAlign;
    int nT4Options; // for wrapping our own strips
};

SMode const kModes[] = {
    {"g3:1d", 0, false, 0},
    {"g3:2d", 4, false, 1},
    {"g3:2d:fill", 4, true, 5},
    {"g4", -1, false, -1},
};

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
            uint64_t const nRowBytes = (static_cast<uint64_t>(page.nWidth) + 7) / 8;
            for (bool bEndOfBlock : {true, false}) {
                for (uint64_t nChunk : {nRowBytes, nRowBytes * 3 + 1, uint64_t{1} << 20}) {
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
        TBytes const rows = ReadFileBytes(s_dir + "/" + page.name + ".rows");
        for (SMode const& mode : kModes) {
            std::string const base = s_dir + "/" + page.name + "." + mode.szMode;
            CCCITTParameters p = ParametersFor(mode, page);
            p.m_bEncodedByteAlign = false;
            p.m_bFillBits = mode.bEncodedByteAlign;
            TBytes const ours = EncodeWith(rows, p, (static_cast<uint64_t>(page.nWidth) + 7) / 8 * 5);
            if (mode.nK < 0) {
                // Group 4 has one coding: the same bytes as libtiff's.
                EXPECT_EQ(ours, ReadFileBytes(base + ".strip")) << base;
            }
            WriteFileBytes(base + ".ours", ours);
            arguments += " '" + base + ".ours' " + std::to_string(page.nWidth) + " " + std::to_string(page.nHeight) +
                         (mode.nK < 0 ? " 4 " : " 3 ") +
                         (mode.nT4Options < 0 ? std::string("-") : std::to_string(mode.nT4Options)) + " '" + base +
                         ".ours.rows'";
            checks.emplace_back(base + ".ours.rows", rows);
            // And through our decoder, also with the PDF alignment and without EOLs.
            CCCITTParameters d = ParametersFor(mode, page);
            d.m_bEncodedByteAlign = false;
            EXPECT_EQ(DecodeWith(ours, &d).data, rows) << base;
            for (bool bEndOfLine : {false, true}) {
                CCCITTParameters e = ParametersFor(mode, page);
                e.m_bEndOfLine = bEndOfLine;
                e.m_bEncodedByteAlign = true;
                e.m_bReverseBits = true;
                CCCITTParameters f = e;
                EXPECT_EQ(DecodeWith(EncodeWith(rows, e), &f).data, rows) << base << " eol " << bEndOfLine;
            }
        }
    }
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvfilterccitt_peer.py' decode" + arguments;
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
    EXPECT_EQ(EncodeWith(TBytes(216, 0xFF), p), Bits("1" + Repeat(kEOL, 2)));
    // A run of 3000: make-up 2560, make-up 384, terminating 56; a row starting black has a
    // white 0 first.
    CCCITTParameters q;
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
    for (int i = 0; i < 5; ++i)
        expected += kEOL + (i % 4 == 0 ? "1 10011" : "0 1");
    EXPECT_EQ(EncodeWith(TBytes(5, 0xFF), k), Bits(expected + Repeat(kEOL + "1", 6)));
    // FillBits with EOL: each EOL ends on a byte boundary.
    k.m_nK = 0;
    k.m_bFillBits = true;
    EXPECT_EQ(EncodeWith(TBytes(2, 0xFF), k), Bits("0000" + kEOL + "10011 0000000" + kEOL + "10011 0000000" + Repeat(kEOL, 6)));
}

TEST(CCITTFaxEncode, FailedFinalFlushIsReported)
{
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
