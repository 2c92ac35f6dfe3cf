#include <rudadu/syntax/pdfscanner.h>

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode kErrorSeek = 0x80410103;          // The file's position couldn't be set.
constexpr TPDFErrorCode kWarningNameTooLong = 0x00418311; // A name is longer than 127 bytes.
constexpr TPDFErrorCode kWarningStringTooLong = 0x00418317;
constexpr TPDFErrorCode kWarningOddHexString = 0x0341851A;

// Texts grow in whole blocks of this size once they leave the inline room.
constexpr uint64_t kTextBlock = uint64_t(64) << 10;
// A text block larger than this is given back when the next text starts.
constexpr uint64_t kTextShrinkAbove = uint64_t(1) << 20;

// The decimal digits kept for the value of a real: more than any correctly rounded
// double needs; the digits beyond only decide a tie, which a sticky digit stands for.
constexpr int kMaxRealDigits = 800;

// The largest mantissa that one more digit can still be added to in every case.
constexpr int64_t kMantissaLimit = 922337203685477580; // 0x0CCCCCCCCCCCCCCC

struct SWord {
    char const* szWord;
    int32_t nToken;
};

constexpr SWord kKeywords[] = {
    {"null", CScanner::eTokenNull},         {"false", CScanner::eTokenFalse},
    {"true", CScanner::eTokenTrue},         {"stream", CScanner::eTokenStream},
    {"endstream", CScanner::eTokenEndStream}, {"R", CScanner::eTokenReference},
    {"obj", CScanner::eTokenObj},           {"endobj", CScanner::eTokenEndObj},
    {"xref", CScanner::eTokenXRef},         {"trailer", CScanner::eTokenTrailer},
    {"startxref", CScanner::eTokenStartXRef},
};

constexpr std::array<unsigned char, 256> BuildCharTypes()
{
    std::array<unsigned char, 256> types{};
    for (auto& t : types)
        t = CScanner::eRegular;
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        types[c] = CScanner::eWhiteSpace;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        types[static_cast<unsigned char>(c)] = CScanner::eDelimiter;
    return types;
}

constexpr std::array<unsigned char, 256> kCharTypes = BuildCharTypes();

constexpr char const* kOperatorNames[CScanner::kOperatorCount] = {
    "'",  "\"", "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "Do",  "DP", "EI", "EMC", "ET",
    "EX", "F",  "G",  "I",  "ID",  "J",  "K",   "M",  "MP", "Q",  "RG",  "S",  "SC", "SCN", "T*",
    "TD", "TJ", "TL", "Tc", "Td",  "Tf", "Tj",  "Tm", "Tr", "Ts", "Tw",  "Tz", "W*", "W",   "b",
    "b*", "c",  "cm", "cs", "d",   "d0", "d1",  "f",  "f*", "g",  "gs",  "h",  "i",  "j",   "k",
    "l",  "m",  "n",  "q",  "re",  "rg", "ri",  "rl", "s",  "sc", "scn", "sh", "v",  "w",   "y",
};

// The recogniser's tables, built once at compile time from the word lists: one state per
// prefix, numbered as the prefixes first occur, and the transitions of every state packed
// one range after the other.
struct CTables {
    std::array<CScanner::SState, CScanner::kStateCount> states{};
    std::array<int16_t, CScanner::kTransitionCount> next{};
    int nStates = 0;
    int nEntries = 0;
    bool bWellFormed = true;
};

constexpr CTables BuildTables()
{
    CTables tables;
    int16_t child[CScanner::kStateCount][128] = {};
    bool bWord[CScanner::kStateCount] = {};
    int32_t token[CScanner::kStateCount] = {};
    int nStates = 1;
    auto add = [&](char const* sz, int32_t nToken) {
        int s = 0;
        for (; *sz; ++sz) {
            auto const c = static_cast<unsigned char>(*sz);
            if (c <= 0x20 || c >= 0x80 || kCharTypes[c] != CScanner::eRegular) {
                tables.bWellFormed = false;
                return;
            }
            if (child[s][c] == 0) {
                if (nStates >= CScanner::kStateCount) {
                    tables.bWellFormed = false;
                    return;
                }
                child[s][c] = static_cast<int16_t>(nStates++);
            }
            s = child[s][c];
        }
        bWord[s] = true;
        token[s] = nToken;
    };
    for (SWord const& word : kKeywords)
        add(word.szWord, word.nToken);
    for (int i = 0; i < CScanner::kOperatorCount; ++i)
        add(kOperatorNames[i], CScanner::eTokenFirstOperator + i);

    int nOffset = 0;
    for (int s = 0; s < nStates; ++s) {
        int nLow = bWord[s] ? 0x20 : 0x80;
        int nHigh = bWord[s] ? 0x20 : -1;
        for (int c = 0x21; c < 0x80; ++c) {
            if (child[s][c] != 0) {
                nLow = std::min(nLow, c);
                nHigh = std::max(nHigh, c);
            }
        }
        int const nCount = nHigh - nLow + 1;
        if (nCount <= 0 || nCount > 255 || nOffset + nCount > CScanner::kTransitionCount) {
            tables.bWellFormed = false;
            return tables;
        }
        tables.states[s] = CScanner::SState{static_cast<uint16_t>(nOffset), static_cast<uint8_t>(nLow),
                                            static_cast<uint8_t>(nCount),
                                            bWord[s] ? token[s] : int32_t(CScanner::eTokenUnknown)};
        for (int c = nLow; c <= nHigh; ++c)
            tables.next[nOffset + c - nLow] = (c == 0x20) ? int16_t(-1) : child[s][c];
        nOffset += nCount;
    }
    tables.nStates = nStates;
    tables.nEntries = nOffset;
    return tables;
}

constexpr CTables kTables = BuildTables();
static_assert(kTables.bWellFormed, "the keyword tables are malformed");
static_assert(kTables.nStates == CScanner::kStateCount, "one state per prefix of a known word");
static_assert(kTables.nEntries == CScanner::kTransitionCount, "the transition ranges fill the table");
static_assert(kTables.states[0].nFirst == 0x22 && kTables.states[0].nCount == 88);

// The token of a word of one or two bytes from 0x20 to 0x7F, as the recogniser gives it,
// by table: nearly every operator of a content stream is such a word. Index (b1 - 0x20) * 97
// for one byte, plus 1 + (b2 - 0x20) for two.
constexpr int kShortSpan = 96;
struct CShortWords {
    std::array<uint8_t, kShortSpan * (kShortSpan + 1)> tokens{};
};

constexpr int32_t TableWordToken(unsigned char const* pWord, int nLength)
{
    int s = 0;
    for (int i = 0; i < nLength; ++i) {
        CScanner::SState const& state = kTables.states[static_cast<std::size_t>(s)];
        auto const nIndex = static_cast<unsigned char>(pWord[i] - state.nFirst);
        int const nNext = nIndex < state.nCount ? kTables.next[state.nOffset + nIndex] : 0;
        if (nNext <= 0)
            return CScanner::eTokenUnknown;
        s = nNext;
    }
    CScanner::SState const& state = kTables.states[static_cast<std::size_t>(s)];
    if (static_cast<unsigned char>(0x20 - state.nFirst) >= state.nCount)
        return CScanner::eTokenInvalid;
    if (kTables.next[state.nOffset + (0x20 - state.nFirst)] < 0)
        return state.nToken & 0xFFFF;
    return CScanner::eTokenUnknown;
}

constexpr CShortWords BuildShortWords()
{
    CShortWords words;
    for (int b1 = 0; b1 < kShortSpan; ++b1) {
        unsigned char word[2] = {static_cast<unsigned char>(0x20 + b1), 0};
        words.tokens[static_cast<std::size_t>(b1 * (kShortSpan + 1))] = static_cast<uint8_t>(TableWordToken(word, 1));
        for (int b2 = 0; b2 < kShortSpan; ++b2) {
            word[1] = static_cast<unsigned char>(0x20 + b2);
            words.tokens[static_cast<std::size_t>(b1 * (kShortSpan + 1) + 1 + b2)] =
                static_cast<uint8_t>(TableWordToken(word, 2));
        }
    }
    return words;
}

constexpr CShortWords kShortWords = BuildShortWords();
static_assert(CScanner::eTokenLastOperator < 256, "short-word tokens fit a byte");

constexpr bool IsDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsEOL(int c) noexcept
{
    return c == '\r' || c == '\n';
}

// How GetToken's direct path begins a token at a byte: 0 through the general path, 1 a
// number (digit, sign or point), 2 a word that the short-word table may tell at once, 3 a
// name.
constexpr std::array<unsigned char, 256> BuildTokenStarts()
{
    std::array<unsigned char, 256> starts{};
    for (int c = 0x20; c < 0x80; ++c) {
        if (kCharTypes[static_cast<std::size_t>(c)] == CScanner::eRegular)
            starts[static_cast<std::size_t>(c)] = 2;
    }
    for (char c : {'+', '-', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
        starts[static_cast<unsigned char>(c)] = 1;
    starts['/'] = 3;
    return starts;
}

constexpr std::array<unsigned char, 256> kTokenStarts = BuildTokenStarts();

// The direct path reads at most this many bytes from where the token (or its single
// separator) begins: separator, sign, 7 digits, point, 7 digits and the byte after; or
// separator, slash, a name of kDirectName bytes and the byte after.
constexpr std::ptrdiff_t kDirectRoom = 24;
constexpr std::ptrdiff_t kDirectName = 16;
static_assert(2 + kDirectName + 1 <= kDirectRoom);

constexpr uint64_t kPowersOfTenInteger[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Eight bytes as a little-endian word: the first byte in the lowest bits.
inline uint64_t LoadWord(unsigned char const* p) noexcept
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// The count of decimal digits the word begins with (8 when all are).
inline int LeadingDigits(uint64_t w) noexcept
{
    // Per byte, a nonzero high nibble unless the byte is 0x30 to 0x39. Adding 6 carries
    // only out of bytes above 0xF9, which are no digits, so the bytes up to the first
    // non-digit are classified right; what lies behind it does not matter.
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
    constexpr uint64_t kThree = 0x3030303030303030;
    uint64_t const m = ((w & kHigh) ^ kThree) | (((w + 0x0606060606060606) & kHigh) ^ kThree);
    return m == 0 ? 8 : std::countr_zero(m) >> 3;
}

// The value of the first n (1 to 7) decimal digits of the word.
inline uint64_t DigitsValue(uint64_t w, int n) noexcept
{
    // The digits move to the top, the first one most significant, zeros below; pairs,
    // then quadruples, then all eight are joined by multiplying.
    uint64_t v = w << (8 * (8 - n));
    v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// The transition of state s on byte c: a state, 0 for none, -1 at the end column.
int Transition(int s, int c) noexcept
{
    CScanner::SState const& state = CScanner::m_state[s];
    auto const nIndex = static_cast<unsigned char>(c - state.nFirst);
    return nIndex < state.nCount ? CScanner::m_nextstate[state.nOffset + nIndex] : 0;
}

// The token of a word that ends in state s > 0.
CScanner::TToken WordEndToken(int s) noexcept
{
    int const nEnd = Transition(s, 0x20);
    CScanner::SState const& state = CScanner::m_state[s];
    if (static_cast<unsigned char>(0x20 - state.nFirst) >= state.nCount)
        return CScanner::eTokenInvalid; // a proper prefix of a word
    if (nEnd < 0)
        return static_cast<CScanner::TToken>(state.nToken & 0xFFFF);
    return CScanner::eTokenUnknown;
}

// Truncation towards zero into the signed 64-bit range.
int64_t TruncateToInteger(double d) noexcept
{
    if (!(d == d))
        return 0;
    if (d >= 9223372036854775808.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal digits of a number token, kept so that its value is rounded once, correctly.
class CDecimal {
public:
    void AddDigit(int d, bool bAfterPoint) noexcept
    {
        if (m_nDigits == 0 && d == 0) {
            if (bAfterPoint)
                --m_nPower;
            return;
        }
        if (m_nDigits < kMaxRealDigits) {
            m_szDigits[m_nDigits++] = static_cast<char>('0' + d);
            if (bAfterPoint)
                --m_nPower;
            return;
        }
        if (!bAfterPoint)
            ++m_nPower;
        if (d != 0)
            m_bSticky = true;
    }

    // digits * 10^power, finite (a value beyond the double range gives the largest one).
    double Compute(bool bNegative) const noexcept
    {
        double dValue = 0.0;
        if (m_nDigits > 0) {
            if (!m_bSticky && m_nDigits <= 15 && m_nPower >= -22 && m_nPower <= 22) {
                // Both factors are exact, so one operation rounds once.
                uint64_t n = 0;
                for (int i = 0; i < m_nDigits; ++i)
                    n = n * 10 + static_cast<uint64_t>(m_szDigits[i] - '0');
                dValue = static_cast<double>(n);
                dValue = m_nPower < 0 ? dValue / kPowersOfTen[-m_nPower] : dValue * kPowersOfTen[m_nPower];
            } else {
                dValue = ComputeSlow();
            }
        }
        return bNegative ? -dValue : dValue;
    }

private:
    double ComputeSlow() const noexcept
    {
        char szText[kMaxRealDigits + 2 + 24];
        int n = m_nDigits;
        int64_t nPower = m_nPower;
        std::memcpy(szText, m_szDigits, static_cast<std::size_t>(n));
        if (m_bSticky) {
            // Stands for the dropped digits: never a tie, never exact.
            szText[n++] = '1';
            nPower -= 1;
        }
        // The value lies in [10^(n + power - 1), 10^(n + power)).
        int64_t const nMagnitude = n + nPower;
        if (nMagnitude > 400)
            return DBL_MAX;
        if (nMagnitude < -400)
            return 0.0;
        szText[n++] = 'e';
        auto const written = std::to_chars(szText + n, szText + sizeof szText, nPower);
        double dValue = 0.0;
        auto const parsed = std::from_chars(szText, written.ptr, dValue);
        if (parsed.ec == std::errc::result_out_of_range)
            return nMagnitude > 0 ? DBL_MAX : 0.0;
        if (parsed.ec != std::errc())
            return 0.0;
        if (dValue > DBL_MAX)
            return DBL_MAX;
        return dValue;
    }

    char m_szDigits[kMaxRealDigits];
    int m_nDigits = 0;
    int64_t m_nPower = 0;
    bool m_bSticky = false;
};

} // namespace

const unsigned char CScanner::m_iCharType[256] = {
#define ROW(i) kCharTypes[i], kCharTypes[i + 1], kCharTypes[i + 2], kCharTypes[i + 3], kCharTypes[i + 4], \
               kCharTypes[i + 5], kCharTypes[i + 6], kCharTypes[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

char const* const CScanner::m_szOperator[kOperatorCount] = {
#define ROW(i) kOperatorNames[i], kOperatorNames[i + 1], kOperatorNames[i + 2], kOperatorNames[i + 3], \
               kOperatorNames[i + 4]
    ROW(0), ROW(5), ROW(10), ROW(15), ROW(20), ROW(25), ROW(30), ROW(35),
    ROW(40), ROW(45), ROW(50), ROW(55), ROW(60), ROW(65), ROW(70),
#undef ROW
};

const std::array<CScanner::SState, CScanner::kStateCount> CScanner::m_state = kTables.states;
const std::array<int16_t, CScanner::kTransitionCount> CScanner::m_nextstate = kTables.next;

CScanner::TToken CScanner::RecognizeWord(unsigned char const* pWord, std::size_t nLength) noexcept
{
    if (!pWord || nLength == 0)
        return eTokenInvalid;
    int s = 0;
    for (std::size_t i = 0; i < nLength; ++i) {
        int const nNext = Transition(s, pWord[i]);
        if (nNext <= 0)
            return eTokenUnknown;
        s = nNext;
    }
    return WordEndToken(s);
}

char const* CScanner::GetOperatorName(int32_t token) noexcept
{
    return IsOperator(token) ? m_szOperator[token - eTokenFirstOperator] : nullptr;
}

CScanner::CScanner(RUV::CBufferedInputStream* pStream, RUV::IErrorContext* pErrorContext,
                   TPDFCompliance compliance)
    : m_pErrorContext(pErrorContext), m_pStream(RUV::IsObjectAddress(pStream) ? pStream : nullptr)
{
    m_text.storage().data()[0] = 0;
    SetValidateCompliance(compliance);
}

CScanner::~CScanner() = default;

void CScanner::SetValidateCompliance(TPDFCompliance compliance)
{
    CCompliance const value(compliance);
    m_bValidate = value.IsPDFA();
    uint32_t const nCode = static_cast<uint32_t>(compliance);
    if (nCode != 0 && nCode < 0x1600) {
        m_nMaxStringLength = 65535;
        m_nMaxNameLength = 127;
        return;
    }
    bool const bPart2Or3 = value.IsPDFA() && (value.GetPDFAPart() == 2 || value.GetPDFAPart() == 3);
    m_nMaxStringLength = bPart2Or3 ? 32767 : kNoLimit;
    m_nMaxNameLength = (nCode != 0 && nCode <= 0x1FFF) ? 127 : 255;
}

void CScanner::ReportError(TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(m_pErrorContext, new CError(code, 0));
}

bool CScanner::SetPosition(int64_t nPosition)
{
    if (!m_pStream || !m_pStream->Seek(nPosition)) {
        m_nLastError = kErrorSeek;
        return false;
    }
    m_nLastError = 0;
    return true;
}

bool CScanner::SetBegin()
{
    if (!m_pStream || !m_pStream->Reset()) {
        m_nLastError = kErrorSeek;
        return false;
    }
    m_nLastError = 0;
    return true;
}

bool CScanner::SetEnd()
{
    return SetPosition(-1);
}

// --- Text of strings and names ------------------------------------------------------------

void CScanner::BeginText() noexcept
{
    m_nTextCount = 0;
    if (m_text.storage().size() > kTextShrinkAbove)
        m_text.Free();
    // Text and length agree even when growing the text fails on the way.
    m_text.storage().data()[0] = 0;
    m_nTextLength = 0;
}

void CScanner::ReserveText(uint64_t nNeeded)
{
    auto& storage = m_text.storage();
    if (nNeeded <= storage.size())
        return;
    uint64_t nCapacity = std::max(nNeeded, storage.size() * 2);
    nCapacity = (nCapacity + kTextBlock - 1) / kTextBlock * kTextBlock;
    uint64_t const nMost = (kMaxTextLength + 1 + kTextBlock - 1) / kTextBlock * kTextBlock;
    storage.SetSize(std::min(nCapacity, nMost), false);
}

void CScanner::AppendText(unsigned char b)
{
    if (m_nTextCount < kMaxTextLength) {
        ReserveText(m_nTextCount + 2); // the byte and the terminating zero
        m_text.storage().data()[m_nTextCount] = b;
    }
    ++m_nTextCount;
}

void CScanner::AppendText(unsigned char const* p, uint64_t nCount)
{
    if (m_nTextCount < kMaxTextLength) {
        uint64_t const nKeep = std::min(nCount, kMaxTextLength - m_nTextCount);
        ReserveText(m_nTextCount + nKeep + 1);
        std::memcpy(m_text.storage().data() + m_nTextCount, p, nKeep);
    }
    m_nTextCount += nCount;
}

void CScanner::EndText() noexcept
{
    uint64_t const nLength = std::min(m_nTextCount, kMaxTextLength);
    m_text.storage().data()[nLength] = 0;
    m_nTextLength = static_cast<int32_t>(nLength);
}

// --- Tokens ------------------------------------------------------------------------------

// The separator flags of a token the direct path read after nSeparator, its one white-space
// byte (-1: none); they are recorded only while validating.
void CScanner::SetDirectSeparator(int nSeparator) noexcept
{
    bool const bSeparator = nSeparator >= 0 && m_bValidate;
    m_bSingleSpace = bSeparator && nSeparator == ' ';
    m_bSingleEOL = bSeparator && IsEOL(nSeparator);
    m_bEndedWithEOL = m_bSingleEOL;
    m_bStreamEOL = false;
}

bool CScanner::GetToken()
{
    // The direct path: a number of at most 7 + 7 digits, a word of one or two bytes or a
    // name of at most 15 bytes without escapes, after no separator or a single white-space
    // byte, lying in the window with room to spare. It computes what the general path does
    // from the same bytes, in locals, and stores once; anything else goes the general way
    // from the start.
    RUV::CBufferedInputStream* const pStream = m_pStream.get();
    if (!pStream || m_bRecordPosition) [[unlikely]]
        return GetTokenGeneral();
    unsigned char const* const pStart = pStream->GetReadPointer();
    unsigned char const* p = pStart;
    if (pStream->GetWindowEnd() - p < kDirectRoom) [[unlikely]]
        return GetTokenGeneral();
    int nSeparator = -1;
    if (m_iCharType[p[0]] == eWhiteSpace) {
        if (m_iCharType[p[1]] == eWhiteSpace)
            return GetTokenGeneral();
        nSeparator = p[0];
        ++p;
    }
    int const c = p[0];
    unsigned char const nStart = kTokenStarts[static_cast<std::size_t>(c)];
    if (nStart == 0)
        return GetTokenGeneral();

    TToken token;
    int64_t nInteger = 0;
    double dReal = 0.0;
    unsigned char const* pAfter; // the byte after the token
    if (nStart == 1) {
        unsigned char const* q = p;
        bool const bNegative = c == '-';
        if (c == '+' || c == '-')
            ++q;
        uint64_t const wWhole = LoadWord(q);
        int const nWhole = LeadingDigits(wWhole);
        // Signs not followed by a digit or a point, and long numbers, go the general way.
        if (nWhole == 8 || (nWhole == 0 && *q != '.'))
            return GetTokenGeneral();
        // One digit before the point is the common case ("0.25", "1 0 0 rg"): no joining.
        uint64_t const nWholeValue = nWhole == 1 ? static_cast<uint64_t>(*q - '0')
                                     : nWhole > 1 ? DigitsValue(wWhole, nWhole)
                                                  : 0;
        q += nWhole;
        if (*q == '.') {
            ++q;
            uint64_t const wFraction = LoadWord(q);
            int const nFraction = LeadingDigits(wFraction);
            if (nFraction == 8)
                return GetTokenGeneral();
            uint64_t nValue = nWholeValue;
            if (nFraction > 0)
                nValue = nValue * kPowersOfTenInteger[nFraction] + DigitsValue(wFraction, nFraction);
            q += nFraction;
            // At most 14 digits: exact as a double, and one division rounds once.
            double dValue = static_cast<double>(nValue);
            if (nFraction > 0)
                dValue /= kPowersOfTen[nFraction];
            token = eTokenReal;
            dReal = bNegative ? -dValue : dValue;
            auto const nTruncated = static_cast<int64_t>(nWholeValue);
            nInteger = bNegative ? -nTruncated : nTruncated;
        } else {
            auto const nValue = static_cast<int64_t>(nWholeValue);
            token = eTokenInteger;
            nInteger = bNegative ? -nValue : nValue;
            dReal = static_cast<double>(nInteger);
        }
        pAfter = q;
    } else if (nStart == 3) {
        return GetShortName(p, nSeparator);
    } else {
        // A second byte outside the table (a regular control byte, or one from 0x80) goes
        // the general way.
        std::size_t const nRow = static_cast<std::size_t>(c - 0x20) * (kShortSpan + 1);
        if (m_iCharType[p[1]] != eRegular) {
            token = static_cast<TToken>(kShortWords.tokens[nRow]);
            pAfter = p + 1;
        } else if (static_cast<unsigned>(p[1] - 0x20) < kShortSpan && m_iCharType[p[2]] != eRegular) {
            token = static_cast<TToken>(kShortWords.tokens[nRow + 1 + (p[1] - 0x20)]);
            pAfter = p + 2;
        } else {
            return GetTokenGeneral();
        }
    }

    SetDirectSeparator(nSeparator);
    pStream->Consume(static_cast<uint64_t>(pAfter - pStart));
    m_token = token;
    if (nStart == 1) {
        m_nIntValue = nInteger;
        m_dRealValue = dReal;
        // Whatever regular bytes follow belong to the malformed number: 12abc reads as 12.
        if (m_iCharType[*pAfter] == eRegular) [[unlikely]]
            return SkipRegularInToken();
    }
    return true;
}

bool CScanner::GetShortName(unsigned char const* p, int nSeparator)
{
    // A short name without escapes: its bytes are the text. Far below every length limit,
    // it is never reported.
    unsigned char const* const pName = p + 1;
    unsigned char const* q = pName;
    while (q < pName + kDirectName && m_iCharType[*q] == eRegular && *q != '#')
        ++q;
    if (q == pName + kDirectName || *q == '#')
        return GetTokenGeneral();
    SetDirectSeparator(nSeparator);
    BeginText();
    AppendText(pName, static_cast<uint64_t>(q - pName));
    EndText();
    m_pStream->SetReadPointer(q);
    m_token = eTokenName;
    return true;
}

bool CScanner::SkipRegularInToken()
{
    SkipRegular();
    return true;
}

bool CScanner::GetTokenGeneral()
{
    m_bSingleSpace = false;
    m_bSingleEOL = false;
    m_bEndedWithEOL = false;
    m_bStreamEOL = false;
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!pStream) {
        m_token = eTokenEOF;
        return false;
    }
    int c;
    for (;;) {
        // Most tokens follow the one before at once or after a single space or end of
        // line: told from the window's first two bytes, without the general walk.
        unsigned char const* const p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        bool const bAtToken = p < pEnd && m_iCharType[p[0]] != eWhiteSpace;
        if (!bAtToken && pEnd - p >= 2 && m_iCharType[p[1]] != eWhiteSpace) {
            if (m_bValidate) {
                m_bSingleSpace = p[0] == ' ';
                m_bSingleEOL = IsEOL(p[0]);
                m_bEndedWithEOL = m_bSingleEOL;
            }
            pStream->SetReadPointer(p + 1);
        } else if (!bAtToken) {
            SkipWhiteSpace();
        }
        c = pStream->PeekByte();
        if (c < 0) {
            m_token = eTokenEOF;
            return false;
        }
        if (c != '%')
            break;
        pStream->GetByte();
        SkipComment();
    }
    if (m_bRecordPosition)
        m_nTokenPosition = pStream->Tell();
    m_token = eTokenInvalid;
    pStream->GetByte();
    switch (c) {
    case '(':
        ScanLiteralString();
        break;
    case '<': {
        int const d = pStream->PeekByte();
        if (d == '<') {
            pStream->GetByte();
            m_token = eTokenDictBegin;
        } else if (d >= 0) {
            ScanHexString();
        }
        break;
    }
    case '>':
        if (pStream->PeekByte() == '>') {
            pStream->GetByte();
            m_token = eTokenDictEnd;
        }
        break;
    case '[':
        m_token = eTokenArrayBegin;
        break;
    case ']':
        m_token = eTokenArrayEnd;
        break;
    case '/':
        ScanName();
        break;
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        ScanNumber(c);
        break;
    default:
        ScanWord(c);
        break;
    }
    return true;
}

void CScanner::SkipWhiteSpace()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!m_bValidate) {
        for (;;) {
            unsigned char const* p = pStream->GetReadPointer();
            unsigned char const* const pEnd = pStream->GetWindowEnd();
            while (p < pEnd && m_iCharType[*p] == eWhiteSpace)
                ++p;
            pStream->SetReadPointer(p);
            if (p < pEnd || !pStream->Fill())
                return;
        }
    }
    // Validating: the separator flags follow the bytes, read in place window by window
    // (the flags live in locals meanwhile, which the bytes read cannot alias).
    int nCount = 0;
    int nPrevious = -1;
    bool bSingleSpace = m_bSingleSpace;
    bool bSingleEOL = m_bSingleEOL;
    bool bEndedWithEOL = m_bEndedWithEOL;
    for (;;) {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        for (; p < pEnd; ++p) {
            int const c = *p;
            if (m_iCharType[c] != eWhiteSpace)
                break;
            if (nCount == 0) {
                bSingleSpace = c == ' ';
                bSingleEOL = IsEOL(c);
            } else if (nCount == 1) {
                bSingleSpace = false;
                bSingleEOL = bSingleEOL && nPrevious == '\r' && c == '\n';
            } else {
                bSingleSpace = false;
                bSingleEOL = false;
            }
            bEndedWithEOL = IsEOL(c);
            nPrevious = c;
            if (nCount < 2)
                ++nCount;
        }
        pStream->SetReadPointer(p);
        if (p < pEnd || !pStream->Fill())
            break;
    }
    m_bSingleSpace = bSingleSpace;
    m_bSingleEOL = bSingleEOL;
    m_bEndedWithEOL = bEndedWithEOL;
}

// After the "%": consumes the comment and the end of line that ends it.
void CScanner::SkipComment()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    for (;;) {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        while (p < pEnd && *p != '\r' && *p != '\n')
            ++p;
        pStream->SetReadPointer(p);
        if (p < pEnd)
            break;
        if (!pStream->Fill())
            return; // the input ends inside the comment
    }
    if (pStream->GetByte() == '\r' && pStream->PeekByte() == '\n')
        pStream->GetByte();
    if (m_bValidate) {
        // The comment's end of line is the last separator byte so far; with a comment in
        // it, the separator is neither a single space nor a single end of line.
        m_bSingleSpace = false;
        m_bSingleEOL = false;
        m_bEndedWithEOL = true;
    }
}

void CScanner::SkipRegular()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    for (;;) {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        while (p < pEnd && m_iCharType[*p] == eRegular)
            ++p;
        pStream->SetReadPointer(p);
        if (p < pEnd || !pStream->Fill())
            return;
    }
}

void CScanner::FinishString()
{
    // Beyond the text kept the token is malformed; beyond the compliance's limit it is
    // reported and stays whole.
    if (m_nTextCount > kMaxTextLength) {
        m_token = eTokenInvalid;
        ReportError(kWarningStringTooLong);
        return;
    }
    m_token = eTokenString;
    if (m_nTextCount > m_nMaxStringLength)
        ReportError(kWarningStringTooLong);
}

void CScanner::ScanLiteralString()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    BeginText();
    int64_t nDepth = 1;
    for (;;) {
        // Plain bytes are taken from the window in one go.
        unsigned char const* const pRun = pStream->GetReadPointer();
        unsigned char const* const pWindowEnd = pStream->GetWindowEnd();
        unsigned char const* p = pRun;
        while (p < pWindowEnd && *p != '\\' && *p != '(' && *p != ')' && *p != '\r')
            ++p;
        if (p != pRun) {
            AppendText(pRun, static_cast<uint64_t>(p - pRun));
            pStream->SetReadPointer(p);
        }
        int c = pStream->GetByte();
        if (c < 0)
            break;
        switch (c) {
        case '\\':
            c = pStream->GetByte();
            switch (c) {
            case -1:
                break;
            case 'n':
                AppendText(0x0A);
                break;
            case 'r':
                AppendText(0x0D);
                break;
            case 't':
                AppendText(0x09);
                break;
            case 'b':
                AppendText(0x08);
                break;
            case 'f':
                AppendText(0x0C);
                break;
            case '\r':
                // A line continuation: the backslash and the end of line disappear.
                if (pStream->PeekByte() == '\n')
                    pStream->GetByte();
                break;
            case '\n':
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int nValue = c - '0';
                    for (int i = 1; i < 3; ++i) {
                        int const d = pStream->PeekByte();
                        if (d < '0' || d > '7')
                            break;
                        pStream->GetByte();
                        nValue = nValue * 8 + (d - '0');
                    }
                    AppendText(static_cast<unsigned char>(nValue & 0xFF));
                } else {
                    // "(", ")", "\" and any other byte stand for themselves.
                    AppendText(static_cast<unsigned char>(c));
                }
                break;
            }
            if (c < 0)
                goto done;
            break;
        case '(':
            ++nDepth;
            AppendText('(');
            break;
        case ')':
            if (--nDepth == 0)
                goto done;
            AppendText(')');
            break;
        case '\r':
            if (pStream->PeekByte() == '\n')
                pStream->GetByte();
            AppendText(0x0A);
            break;
        default:
            AppendText(static_cast<unsigned char>(c));
            break;
        }
    }
done:
    EndText();
    FinishString();
}

namespace {

// The value of each byte as a hexadecimal digit, -1 for the rest.
constexpr std::array<signed char, 256> c_aHexValue = [] {
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                        : -1);
    return table;
}();

} // namespace

void CScanner::ScanHexString()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    BeginText();
    int nHigh = -1;
    bool bMalformed = false;
    for (;;) {
        // Digits and white space are taken from the window in one go; the bytes go to the
        // text a block at a time.
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pWindowEnd = pStream->GetWindowEnd();
        unsigned char bytes[256];
        size_t nBytes = 0;
        while (p < pWindowEnd) {
            // Two digits side by side, as most text has them, make a byte at once.
            if (nHigh < 0 && pWindowEnd - p >= 2) {
                int const h = c_aHexValue[p[0]];
                int const l = c_aHexValue[p[1]];
                if ((h | l) >= 0) {
                    bytes[nBytes++] = static_cast<unsigned char>((h << 4) | l);
                    p += 2;
                    if (nBytes == sizeof(bytes)) {
                        AppendText(bytes, nBytes);
                        nBytes = 0;
                    }
                    continue;
                }
            }
            int const nValue = c_aHexValue[*p];
            if (nValue < 0) {
                if (m_iCharType[*p] == eWhiteSpace) {
                    ++p;
                    continue;
                }
                break;
            }
            ++p;
            if (nHigh < 0) {
                nHigh = nValue;
                continue;
            }
            bytes[nBytes++] = static_cast<unsigned char>((nHigh << 4) | nValue);
            nHigh = -1;
            if (nBytes == sizeof(bytes)) {
                AppendText(bytes, nBytes);
                nBytes = 0;
            }
        }
        if (nBytes)
            AppendText(bytes, nBytes);
        pStream->SetReadPointer(p);
        if (p == pWindowEnd) {
            if (pStream->Fill())
                continue;
            break;
        }
        int const c = pStream->GetByte();
        if (c == '>')
            break;
        // Malformed: the rest up to and including the next ">" goes too.
        bMalformed = true;
        for (;;) {
            int const d = pStream->GetByte();
            if (d < 0 || d == '>')
                break;
        }
        break;
    }
    bool bOdd = false;
    if (!bMalformed && nHigh >= 0) {
        AppendText(static_cast<unsigned char>(nHigh << 4));
        bOdd = true;
    }
    EndText();
    if (bMalformed) {
        m_token = eTokenInvalid;
        return;
    }
    if (bOdd && m_bValidate)
        ReportError(kWarningOddHexString);
    FinishString();
}

void CScanner::ScanName()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    BeginText();
    for (;;) {
        unsigned char const* const pRun = pStream->GetReadPointer();
        unsigned char const* const pWindowEnd = pStream->GetWindowEnd();
        unsigned char const* p = pRun;
        while (p < pWindowEnd && m_iCharType[*p] == eRegular && *p != '#')
            ++p;
        if (p != pRun) {
            AppendText(pRun, static_cast<uint64_t>(p - pRun));
            pStream->SetReadPointer(p);
        }
        int const c = pStream->PeekByte();
        if (c < 0 || m_iCharType[c] != eRegular)
            break;
        pStream->GetByte();
        if (c != '#') {
            AppendText(static_cast<unsigned char>(c));
            continue;
        }
        // An escape: up to two hexadecimal digits give one byte.
        int nValue = 0;
        int nDigits = 0;
        bool bEndsName = false;
        for (;;) {
            int const d = pStream->PeekByte();
            if (d < 0) {
                if (nDigits > 0)
                    AppendText(static_cast<unsigned char>(nValue));
                bEndsName = true;
                break;
            }
            int const h = ruv_hexvalue(d);
            if (h >= 0) {
                pStream->GetByte();
                nValue = nValue * 16 + h;
                if (++nDigits == 2) {
                    AppendText(static_cast<unsigned char>(nValue));
                    break;
                }
                continue;
            }
            if (m_iCharType[d] == eRegular) {
                // The byte takes the place of the broken escape.
                pStream->GetByte();
                AppendText(static_cast<unsigned char>(d));
                break;
            }
            bEndsName = true; // the broken escape is dropped
            break;
        }
        if (bEndsName)
            break;
    }
    EndText();
    if (m_nTextCount > kMaxTextLength) {
        m_token = eTokenInvalid;
        ReportError(kWarningNameTooLong);
        return;
    }
    m_token = eTokenName;
    if (m_nTextCount > m_nMaxNameLength) {
        ReportError(kWarningNameTooLong);
        if (m_bValidate) {
            m_nTextLength = static_cast<int32_t>(m_nMaxNameLength);
            m_text.storage().data()[m_nTextLength] = 0;
        }
    }
}

void CScanner::ScanNumber(int c)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    bool bNegative = false;
    while (c == '+' || c == '-') {
        bNegative = c == '-';
        if (!m_bValidate) {
            m_token = eTokenInteger;
            m_nIntValue = 0;
            m_dRealValue = 0.0;
        }
        int const d = pStream->PeekByte();
        if (d == '+' || d == '-' || d == '.' || IsDigit(d)) {
            pStream->GetByte();
            c = d;
            continue;
        }
        // Signs without a number.
        SkipRegular();
        m_token = m_bValidate ? eTokenInvalid : eTokenInteger;
        return;
    }

    // Nearly every number of a content stream is short and lies wholly in the window:
    // read in place, its value is one exact operation (at most 15 digits and a power of
    // ten that doubles hold exactly), which is what the digit-by-digit path computes too.
    // A number that reaches the window's end or has more digits takes that path.
    {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        uint64_t nValue = 0;
        int64_t nDigits = 0;
        bool bDot = c == '.';
        if (!bDot) {
            nValue = static_cast<uint64_t>(c - '0');
            unsigned char const* const pFirst = p;
            while (p < pEnd && IsDigit(*p)) {
                nValue = nValue * 10 + static_cast<uint64_t>(*p - '0');
                ++p;
            }
            nDigits = 1 + (p - pFirst);
            if (p < pEnd && *p == '.') {
                bDot = true;
                ++p;
            }
        }
        // The digits before the point are the value truncated towards zero: with at most
        // 15 digits the quotient below never rounds up to the next whole number.
        uint64_t const nWhole = nValue;
        int64_t nFraction = 0;
        if (bDot) {
            unsigned char const* const pFirst = p;
            while (p < pEnd && IsDigit(*p)) {
                nValue = nValue * 10 + static_cast<uint64_t>(*p - '0');
                ++p;
            }
            nFraction = p - pFirst;
            nDigits += nFraction;
        }
        if (p < pEnd && nDigits <= 15) {
            pStream->SetReadPointer(p);
            if (bDot) {
                double dValue = static_cast<double>(nValue);
                if (nFraction > 0)
                    dValue /= kPowersOfTen[nFraction];
                m_token = eTokenReal;
                m_dRealValue = bNegative ? -dValue : dValue;
                auto const nInteger = static_cast<int64_t>(nWhole);
                m_nIntValue = bNegative ? -nInteger : nInteger;
            } else {
                auto const nInteger = static_cast<int64_t>(nValue);
                m_token = eTokenInteger;
                m_nIntValue = bNegative ? -nInteger : nInteger;
                m_dRealValue = static_cast<double>(m_nIntValue);
            }
            // Whatever regular bytes follow belong to the malformed number: 12abc reads as 12.
            if (m_iCharType[*p] == eRegular)
                SkipRegular();
            return;
        }
    }

    ScanLongNumber(c, bNegative);
}

// The digit-by-digit path: any length, across windows, rounded once from all its digits.
void CScanner::ScanLongNumber(int c, bool bNegative)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    int64_t nMantissa = 0;
    int64_t nExponent = 0;
    bool bPoint = false;
    bool bOverflow = false;
    CDecimal decimal;
    for (;;) {
        if (c == '.') {
            bPoint = true;
        } else {
            int const d = c - '0';
            if (!bOverflow && (nMantissa < kMantissaLimit || (nMantissa == kMantissaLimit && d <= 7))) {
                nMantissa = nMantissa * 10 + d;
                if (bPoint)
                    --nExponent;
                if (nMantissa > kMantissaLimit)
                    bOverflow = true;
            } else {
                bOverflow = true;
                if (!bPoint)
                    ++nExponent;
            }
            decimal.AddDigit(d, bPoint);
        }
        int const d = pStream->PeekByte();
        if (!(IsDigit(d) || (d == '.' && !bPoint)))
            break;
        pStream->GetByte();
        c = d;
    }

    if (bPoint || bOverflow) {
        m_token = eTokenReal;
        m_dRealValue = decimal.Compute(bNegative);
        // Without a point and without dropped digits the mantissa is the exact value.
        if (!bPoint && nExponent == 0)
            m_nIntValue = bNegative ? -nMantissa : nMantissa;
        else
            m_nIntValue = TruncateToInteger(m_dRealValue);
    } else {
        m_token = eTokenInteger;
        m_nIntValue = bNegative ? -nMantissa : nMantissa;
        m_dRealValue = static_cast<double>(m_nIntValue);
    }
    // Whatever regular bytes follow belong to the malformed number: 12abc reads as 12.
    SkipRegular();
}

void CScanner::ScanWord(int c)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    int s = 0;
    // The word's bytes are read in place; only at the window's end does the stream fill.
    unsigned char const* p = pStream->GetReadPointer();
    unsigned char const* pEnd = pStream->GetWindowEnd();
    // A word of one or two bytes with its end in the window: by table, which covers bytes
    // 0x20 to 0x7F (a regular control byte or one from 0x80 goes through the states).
    if (pEnd - p >= 2 && c >= 0x20 && c < 0x80) {
        std::size_t const nRow = static_cast<std::size_t>(c - 0x20) * (kShortSpan + 1);
        if (m_iCharType[p[0]] != eRegular) {
            m_token = static_cast<TToken>(kShortWords.tokens[nRow]);
            return;
        }
        if (static_cast<unsigned>(p[0] - 0x20) < kShortSpan && m_iCharType[p[1]] != eRegular) {
            m_token = static_cast<TToken>(kShortWords.tokens[nRow + 1 + (p[0] - 0x20)]);
            pStream->SetReadPointer(p + 1);
            return;
        }
    }
    for (;;) {
        int const nNext = Transition(s, c);
        if (nNext <= 0) {
            pStream->SetReadPointer(p);
            SkipRegular();
            m_token = eTokenUnknown;
            return;
        }
        s = nNext;
        if (p == pEnd) {
            pStream->SetReadPointer(p);
            if (!pStream->Fill()) {
                m_token = WordEndToken(s);
                return;
            }
            p = pStream->GetReadPointer();
            pEnd = pStream->GetWindowEnd();
        }
        int const d = *p;
        if (m_iCharType[d] != eRegular)
            break;
        ++p;
        c = d;
    }
    pStream->SetReadPointer(p);
    m_token = WordEndToken(s);
}

// --- State ---------------------------------------------------------------------------------

void CScanner::Save(CScannerState& state) const
{
    state.m_token = m_token;
    state.m_nIntValue = m_nIntValue;
    state.m_dRealValue = m_dRealValue;
    state.m_nTokenPosition = m_nTokenPosition;
    state.m_nPosition = m_pStream ? m_pStream->Tell() : -1;
    state.m_nTextLength = m_nTextLength;
    state.m_text.clear();
    if (m_token == eTokenString || m_token == eTokenName || m_token == eTokenInvalid)
        state.m_text.append(m_text.data(), static_cast<uint64_t>(m_nTextLength) + 1);
    state.m_bSaved = true;
}

bool CScanner::Restore(CScannerState& state)
{
    if (!state.m_bSaved)
        return false;
    m_token = state.m_token;
    m_nIntValue = state.m_nIntValue;
    m_dRealValue = state.m_dRealValue;
    m_nTokenPosition = state.m_nTokenPosition;
    if (!state.m_text.empty()) {
        uint64_t const nSize = state.m_text.size();
        auto& storage = m_text.storage();
        if (storage.size() < nSize)
            storage.SetSize(nSize, false);
        std::memcpy(storage.data(), state.m_text.data(), nSize);
        m_nTextLength = state.m_nTextLength;
    }
    int64_t const nPosition = state.m_nPosition;
    state.m_text.Free();
    state.m_bSaved = false;
    return SetPosition(nPosition);
}

// --- Scanning for boundaries ---------------------------------------------------------------

int64_t CScanner::ScanToStartOfStream()
{
    m_bStreamEOL = false;
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!pStream)
        return -1;
    int const c = pStream->PeekByte();
    if (c == '\r') {
        pStream->GetByte();
        if (pStream->PeekByte() == '\n') {
            pStream->GetByte();
            m_bStreamEOL = m_bValidate;
        }
    } else if (c == '\n') {
        pStream->GetByte();
        m_bStreamEOL = m_bValidate;
    } else if (c == ' ') {
        // Tolerated: spaces before the end of line.
        while (pStream->PeekByte() == ' ')
            pStream->GetByte();
        int const d = pStream->PeekByte();
        if (d == '\r') {
            pStream->GetByte();
            if (pStream->PeekByte() == '\n')
                pStream->GetByte();
        } else if (d == '\n') {
            pStream->GetByte();
        }
    }
    return pStream->Tell();
}

int64_t CScanner::ScanToEndOfStream()
{
    static constexpr char kKeyword[] = "endstream";
    constexpr int kLength = sizeof kKeyword - 1;
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!pStream)
        return -1;
    int nMatched = 0;
    for (;;) {
        if (nMatched == 0) {
            // Nothing matched yet: jump to the next "e" within the window.
            unsigned char const* p = pStream->GetReadPointer();
            unsigned char const* const pEnd = pStream->GetWindowEnd();
            auto const* q = static_cast<unsigned char const*>(std::memchr(p, 'e', static_cast<std::size_t>(pEnd - p)));
            if (!q) {
                pStream->SetReadPointer(pEnd);
                if (!pStream->Fill())
                    break;
                continue;
            }
            pStream->SetReadPointer(q + 1);
            nMatched = 1;
            continue;
        }
        int const c = pStream->GetByte();
        if (c < 0)
            break;
        // After "endstre" the last "e" may begin the keyword: "endstrendstream" holds it
        // at 6. No other part of the keyword repeats its beginning.
        if (c != kKeyword[nMatched] && nMatched == 7)
            nMatched = 1;
        if (c == kKeyword[nMatched]) {
            if (++nMatched == kLength) {
                int64_t const nPosition = pStream->Tell() - kLength;
                return SetPosition(nPosition) ? nPosition : -1;
            }
        } else {
            nMatched = c == 'e' ? 1 : 0;
        }
    }
    int64_t const nPosition = pStream->Tell() - nMatched;
    return SetPosition(nPosition) ? nPosition : -1;
}

int64_t CScanner::ScanToStartOfImage()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!pStream)
        return -1;
    int const c = pStream->PeekByte();
    if (c == ' ' || c == '\r' || c == '\n')
        pStream->GetByte();
    return pStream->Tell();
}

int64_t CScanner::ScanToEndOfImage()
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!pStream)
        return -1;
    for (;;) {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        while (p < pEnd && m_iCharType[*p] != eWhiteSpace)
            ++p;
        pStream->SetReadPointer(p);
        if (p < pEnd || !pStream->Fill())
            break;
    }
    return pStream->Tell();
}

int64_t CScanner::ForwardScanTo(char const* szText)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!szText || !*szText || !pStream)
        return -1;
    std::size_t const nLength = std::strlen(szText);
    auto const* pText = reinterpret_cast<unsigned char const*>(szText);
    for (;;) {
        unsigned char const* p = pStream->GetReadPointer();
        unsigned char const* const pEnd = pStream->GetWindowEnd();
        auto const* q = static_cast<unsigned char const*>(std::memchr(p, pText[0], static_cast<std::size_t>(pEnd - p)));
        if (!q) {
            pStream->SetReadPointer(pEnd);
            if (!pStream->Fill())
                return -1;
            continue;
        }
        if (static_cast<std::size_t>(pEnd - q) >= nLength) {
            // The candidate lies inside the window.
            if (std::memcmp(q, pText, nLength) == 0) {
                pStream->SetReadPointer(q);
                return pStream->Tell();
            }
            pStream->SetReadPointer(q + 1);
            continue;
        }
        // The candidate runs past the window: compare through the stream.
        pStream->SetReadPointer(q + 1);
        int64_t const nCandidate = pStream->Tell() - 1;
        std::size_t i = 1;
        while (i < nLength && pStream->GetByte() == pText[i])
            ++i;
        if (i == nLength)
            return SetPosition(nCandidate) ? nCandidate : -1;
        if (!SetPosition(nCandidate + 1))
            return -1;
    }
}

int64_t CScanner::ReverseScanTo(char const* szText)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    if (!szText || !*szText || !pStream)
        return -1;
    std::size_t const nLength = std::strlen(szText);
    // Each step reads the candidates of half a preferred buffer, with the bytes that the
    // highest of them needs.
    uint64_t nStep = pStream->GetPreferredBufferSize() / 2;
    nStep = std::clamp<uint64_t>(nStep, 1, 4096);
    RUV::CBuffer<unsigned char, false, 256> window;
    window.resize(nStep + nLength);
    int64_t nHigh = pStream->Tell();
    while (nHigh >= 0) {
        int64_t const nLow = std::max<int64_t>(0, nHigh - static_cast<int64_t>(nStep) + 1);
        if (!SetPosition(nLow))
            return -1;
        uint64_t const nWanted = static_cast<uint64_t>(nHigh - nLow) + nLength;
        uint64_t const nRead = pStream->Read(window.data(), nWanted);
        for (int64_t nCandidate = nHigh; nCandidate >= nLow; --nCandidate) {
            uint64_t const nOffset = static_cast<uint64_t>(nCandidate - nLow);
            if (nOffset + nLength <= nRead && std::memcmp(window.data() + nOffset, szText, nLength) == 0)
                return SetPosition(nCandidate) ? nCandidate : -1;
        }
        nHigh = nLow - 1;
    }
    return -1;
}

bool CScanner::ScanLine(char* szBuffer, int nSize)
{
    RUV::CBufferedInputStream* pStream = m_pStream.get();
    bool const bBuffer = szBuffer && nSize > 0;
    if (!pStream || pStream->PeekByte() < 0) {
        if (bBuffer)
            szBuffer[0] = 0;
        return false;
    }
    int const nRoom = bBuffer ? nSize - 1 : 0;
    int nStored = 0;
    for (;;) {
        int const c = pStream->PeekByte();
        if (c < 0 || IsEOL(c))
            break;
        pStream->GetByte();
        if (nStored < nRoom)
            szBuffer[nStored++] = static_cast<char>(c);
    }
    while (IsEOL(pStream->PeekByte()))
        pStream->GetByte();
    if (bBuffer)
        szBuffer[nStored] = 0;
    return true;
}

} // namespace PDF
