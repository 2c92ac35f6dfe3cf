// The code tables of CCITT Group 3 and Group 4 fax coding (ITU-T T.4; T.6 uses them
// unchanged): the codes as the encoder writes them, and direct lookup tables for the
// decoder, in which one lookup with the next bits decodes one code.
#pragma once

#include <array>
#include <cstdint>

namespace T4 {

// One code: the bits right-aligned, the value (a run length, or b1 - a1 for the
// vertical modes) and the length in bits.
struct SCode {
    uint16_t m_nCode;
    int16_t m_nValue;
    uint16_t m_nLength;
};

// One lookup entry: the value, the code length and the kind below.
struct SEntry {
    int16_t m_nValue;
    uint8_t m_nLength;
    uint8_t m_nKind;
};

enum TKind : uint8_t {
    // The white and black tables.
    eNoCode = 0,        // an extension prefix (000000001) or an invalid code
    eEOLPrefix = 1,     // eleven zeros: the start of an EOL
    eMakeupShared = 2,  // make-up 1792 to 2560, both colours
    eMakeupWhite = 3,   // 64 to 1728
    eMakeupBlack = 4,
    eTermWhite = 5,     // 0 to 63
    eTermBlack = 6,
    // The two-dimensional table; eNoCode stands for 0000000 and 0000001.
    ePass = 7,
    eHorizontal = 8,
    eVertical = 9,
};

// Terminating codes of runs 0 to 63, indexed by the run.
extern std::array<SCode, 64> const g_TermW;
extern std::array<SCode, 64> const g_TermB;
// Make-up codes: entry i stands for (i + 1) * 64; entries 27 to 39 (1792 to 2560) are
// the same for both colours.
extern std::array<SCode, 40> const g_MakeupW;
extern std::array<SCode, 40> const g_MakeupB;
extern std::array<SCode, 1> const g_P;
extern std::array<SCode, 1> const g_H;
// Indexed by b1 - a1 + 3.
extern std::array<SCode, 7> const g_V;

// Indexed by the next 12, 13 and 7 bits.
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int k2DBits = 7;
extern std::array<SEntry, (1 << kWhiteBits)> const g_White;
extern std::array<SEntry, (1 << kBlackBits)> const g_Black;
extern std::array<SEntry, (1 << k2DBits)> const g_2D;

// Runs by the next 10 bits, for the codes of at most 10 bits: the run times 16 plus the
// code's length; 0 where the code is longer or not a run's (look in g_White, g_Black).
// The black table follows the white one.
constexpr int kQuickRunBits = 10;
extern std::array<uint16_t, (2 << kQuickRunBits)> const g_QuickRuns;

// Two runs of terminating codes by the next 11 bits, the first of one colour and the
// second of the other: the first run plus 64 times the second plus 4096 times the two
// codes' length; 0 where the next bits are not two such codes. The table of black first
// follows the one of white first.
constexpr int kPairRunBits = 11;
extern std::array<uint16_t, (2 << kPairRunBits)> const g_PairRuns;

} // namespace T4

namespace RUV {

// Each byte with its bit order reversed.
extern std::array<unsigned char, 256> const g_swapbits;

} // namespace RUV
