/*
 * Builds the fax code tables during compilation, starting from codes written as bit strings. The
 * strings become SCode lists, which are then spread over lookup tables indexed by the next bits of
 * the data, so one access finds both the value and the length of a code. Two smaller packed tables
 * are derived from those: one for single short runs and one for a terminating code pair of
 * alternating colours. The results are published as the g_ arrays, and a separate table reverses
 * the bits of a byte.
 */
#include <duzuru/filters/ruvfaxtables.h>

#include <array>

namespace T4 {

namespace {

// A code written as its bit string, most significant first.
constexpr SCode C(char const* szBits, int nValue)
{
    uint16_t nCode = 0;
    uint16_t nLength = 0;
    for (char const* p = szBits; *p; ++p) {
        // The length is counted separately because leading zeros vanish in the number: "0111"
        // gives code 7 with length 4, and "00111" would give the same 7 with length 5.
        nCode = static_cast<uint16_t>((nCode << 1) | (*p == '1' ? 1 : 0));
        ++nLength;
    }
    return SCode{nCode, static_cast<int16_t>(nValue), nLength};
}

// The index is the run length, so the order of the strings is the data: entry 2, "0111", is a
// white run of 2.
constexpr char const* kTermW[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

// Indexed by run length like the white list: entry 3, "10", is a black run of 3.
constexpr char const* kTermB[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};

// 64 to 1728.
constexpr char const* kMakeupW[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

constexpr char const* kMakeupB[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};

// 1792 to 2560, both colours.
constexpr char const* kMakeupShared[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// The position in the list becomes the value of the code, here the run length from 0 to 63.
template <std::size_t N>
constexpr std::array<SCode, N> Terminating(char const* const (&bits)[N])
{
    std::array<SCode, N> codes{};
    for (std::size_t i = 0; i < N; ++i)
        codes[i] = C(bits[i], static_cast<int>(i));
    return codes;
}

// Joins the 27 codes of one colour with the 13 shared ones. Entry i stands for (i + 1) * 64
// throughout: entry 0 is 64, entry 26 is 1728, entry 27 is 28 * 64 = 1792 and entry 39 is 2560.
// RunTable relies on the split at 27 to choose the kind.
constexpr std::array<SCode, 40> Makeup(char const* const (&bits)[27])
{
    std::array<SCode, 40> codes{};
    for (std::size_t i = 0; i < 27; ++i)
        codes[i] = C(bits[i], static_cast<int>((i + 1) * 64));
    for (std::size_t i = 0; i < 13; ++i)
        codes[27 + i] = C(kMakeupShared[i], static_cast<int>((28 + i) * 64));
    return codes;
}

constexpr auto kTermWCodes = Terminating(kTermW);
constexpr auto kTermBCodes = Terminating(kTermB);
constexpr auto kMakeupWCodes = Makeup(kMakeupW);
constexpr auto kMakeupBCodes = Makeup(kMakeupB);

// Fills every index of W bits that begins with the code, whatever bits follow it. For the code
// "001" and W = 7 the shift is 4, so indices 16 to 31 get the same entry. W must be at least the
// length of the code, since a negative shift is no constant expression and stops the build.
template <int W>
constexpr void Enter(std::array<SEntry, (1 << W)>& table, SCode const& code, uint8_t nKind)
{
    int const nShift = W - code.m_nLength;
    int const nFirst = code.m_nCode << nShift;
    for (int i = 0; i < (1 << nShift); ++i)
        table[static_cast<std::size_t>(nFirst + i)] = SEntry{code.m_nValue, static_cast<uint8_t>(code.m_nLength), nKind};
}

// Makes the table for one colour. W must be at least 11 for the EOL prefix and at least as long as
// the longest code entered, which is 12 bits for white and 13 for black. Indices that no code
// covers keep the zeroed entry, whose length is 0.
template <int W>
constexpr std::array<SEntry, (1 << W)> RunTable(bool bWhite)
{
    std::array<SEntry, (1 << W)> table{};
    // Every index beginning with eleven zeros starts an EOL.
    for (int i = 0; i < (1 << (W - 11)); ++i)
        table[static_cast<std::size_t>(i)] = SEntry{0, 11, eEOLPrefix};
    auto const& term = bWhite ? kTermWCodes : kTermBCodes;
    auto const& makeup = bWhite ? kMakeupWCodes : kMakeupBCodes;
    // The order of these loops does not matter: no code is the beginning of another or starts with
    // eleven zeros, so no entry is written twice.
    for (SCode const& code : term)
        Enter<W>(table, code, bWhite ? eTermWhite : eTermBlack);
    for (std::size_t i = 0; i < 27; ++i)
        Enter<W>(table, makeup[i], bWhite ? eMakeupWhite : eMakeupBlack);
    for (std::size_t i = 27; i < 40; ++i)
        Enter<W>(table, makeup[i], eMakeupShared);
    return table;
}

constexpr SCode kP = C("0001", 0);
constexpr SCode kH = C("001", 0);
// Ordered by value, so the code for offset d is at index d + 3.
constexpr SCode kV[7] = {C("0000011", -3), C("000011", -2), C("011", -1), C("1", 0),
                         C("010", 1),      C("000010", 2),  C("0000010", 3)};

// The mode codes are at most 7 bits long, hence 128 entries. Pass takes indices 8 to 15,
// horizontal 16 to 31 and vertical 0 all of 64 to 127. Indices 0 and 1 belong to no mode and stay
// zeroed.
constexpr std::array<SEntry, 128> ModeTable()
{
    std::array<SEntry, 128> table{};
    Enter<7>(table, kP, ePass);
    Enter<7>(table, kH, eHorizontal);
    for (SCode const& code : kV)
        Enter<7>(table, code, eVertical);
    return table;
}

constexpr auto kWhiteTable = RunTable<kWhiteBits>(true);
constexpr auto kBlackTable = RunTable<kBlackBits>(false);
constexpr auto k2DTable = ModeTable();

// Packs value and length into 16 bits as value * 16 + length: a white run of 2 with 4 bits becomes
// 36. Lengths stay below 16, and the largest value, 2560, still fits. An entry of 0 means that no
// whole run code was found, because a real code has a length above 0.
template <int W>
constexpr void QuickRuns(std::array<SEntry, (1 << W)> const& table, uint16_t* pQuick)
{
    for (int i = 0; i < (1 << kQuickRunBits); ++i) {
        // The missing low bits are taken as zeros. That is harmless for codes no longer than
        // kQuickRunBits, since Enter gave the same entry to every continuation; the length test
        // below drops the longer ones.
        SEntry const e = table[static_cast<std::size_t>(i) << (W - kQuickRunBits)];
        // A range test on the kind, so it depends on the enumerators for run codes lying between
        // eMakeupShared and eTermBlack.
        if (e.m_nKind >= eMakeupShared && e.m_nKind <= eTermBlack && e.m_nLength <= kQuickRunBits)
            pQuick[i] = static_cast<uint16_t>(e.m_nValue * 16 + e.m_nLength);
    }
}

// The white half comes first and the black half starts at 1 << kQuickRunBits, so the colour acts
// as the top bit of the index.
constexpr std::array<uint16_t, (2 << kQuickRunBits)> QuickRunTables()
{
    std::array<uint16_t, (2 << kQuickRunBits)> quick{};
    QuickRuns<kWhiteBits>(kWhiteTable, quick.data());
    QuickRuns<kBlackBits>(kBlackTable, quick.data() + (1 << kQuickRunBits));
    return quick;
}

// Entry i: the terminating code of the first colour at the top of i's kPairRunBits bits,
// then one of the other colour right after it.
constexpr std::array<uint16_t, (2 << kPairRunBits)> PairRunTables()
{
    std::array<uint16_t, (2 << kPairRunBits)> pairs{};
    auto term = [](bool bWhite, uint32_t nBits, int nFree, int& nLength) -> int {
        // The code at the top of nFree bits of nBits, if a terminating one lies there whole.
        SEntry const e = bWhite ? kWhiteTable[(nBits << (kWhiteBits - nFree)) & ((1u << kWhiteBits) - 1)]
                                : kBlackTable[(nBits << (kBlackBits - nFree)) & ((1u << kBlackBits) - 1)];
        // The bits below the nFree known ones were filled with zeros. A code longer than nFree
        // would have matched some of those, so it does not count.
        if (e.m_nKind != (bWhite ? eTermWhite : eTermBlack) || e.m_nLength > nFree)
            return -1;
        nLength = e.m_nLength;
        return e.m_nValue;
    };
    for (int nColour = 0; nColour < 2; ++nColour) {
        bool const bWhite = nColour == 0;
        for (uint32_t i = 0; i < (1u << kPairRunBits); ++i) {
            int nFirstLength = 0;
            int const nFirst = term(bWhite, i, kPairRunBits, nFirstLength);
            if (nFirst < 0)
                continue;
            int const nFree = kPairRunBits - nFirstLength;
            int nSecondLength = 0;
            // The first code is masked off and the rest is looked up in the other colour's table.
            // With no bits left there is no second code.
            int const nSecond =
                nFree > 0 ? term(!bWhite, i & ((1u << nFree) - 1), nFree, nSecondLength) : -1;
            if (nSecond < 0)
                continue;
            // Bits 0 to 5 hold the first run, 6 to 11 the second and 12 upwards the total length.
            // White 2 ("0111") and black 3 ("10") give 2 + 64 * 3 + 4096 * 6 = 24770. Skipped
            // indices stay 0, which no pair can produce because its length is above 0.
            pairs[(static_cast<std::size_t>(nColour) << kPairRunBits) + i] =
                static_cast<uint16_t>(nFirst + 64 * nSecond + 4096 * (nFirstLength + nSecondLength));
        }
    }
    return pairs;
}

} // namespace

// A constexpr object at namespace scope has internal linkage unless it was declared extern before,
// so other translation units can link to these arrays only with such a declaration ahead of them.
constexpr std::array<SCode, 64> g_TermW = kTermWCodes;
constexpr std::array<SCode, 64> g_TermB = kTermBCodes;
constexpr std::array<SCode, 40> g_MakeupW = kMakeupWCodes;
constexpr std::array<SCode, 40> g_MakeupB = kMakeupBCodes;
constexpr std::array<SCode, 1> g_P = {kP};
constexpr std::array<SCode, 1> g_H = {kH};
constexpr std::array<SCode, 7> g_V = {kV[0], kV[1], kV[2], kV[3], kV[4], kV[5], kV[6]};
constexpr std::array<SEntry, (1 << kWhiteBits)> g_White = kWhiteTable;
constexpr std::array<SEntry, (1 << kBlackBits)> g_Black = kBlackTable;
constexpr std::array<SEntry, (1 << k2DBits)> g_2D = k2DTable;
constexpr std::array<uint16_t, (2 << kQuickRunBits)> g_QuickRuns = QuickRunTables();
constexpr std::array<uint16_t, (2 << kPairRunBits)> g_PairRuns = PairRunTables();

} // namespace T4

namespace RUV {

namespace {

// Mirrors the bits of each byte value: bit b moves to bit 7 - b, so 0x06 becomes 0x60. Applying
// the table twice gives the original byte.
constexpr std::array<unsigned char, 256> SwapTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= 0x80 >> b;
        table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(r);
    }
    return table;
}

} // namespace

constexpr std::array<unsigned char, 256> g_swapbits = SwapTable();

} // namespace RUV
