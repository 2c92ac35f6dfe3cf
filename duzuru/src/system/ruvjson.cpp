// JSON values, the reader (a scanner under a recursive-descent parser, both over a
// source of UTF-16 units) and the writer (a visitor over a sink of text pieces).
#include <duzuru/system/ruvjson.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvtextstream.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace RUV::JSON {

namespace {

using u16 = unsigned short;
using TString = CValue::TString;
using TArray = CValue::TArray;

// A UTF-16 literal as unsigned short units.
template <std::size_t N>
struct CText {
    // N counts the terminating zero, so m_sz can be used as a zero-terminated string, while size()
    // leaves the zero out: u"true" has N = 5 and size() = 4.
    u16 m_sz[N];

    consteval CText(char16_t const (&sz)[N]) : m_sz{}
    {
        for (std::size_t i = 0; i < N; ++i)
            m_sz[i] = static_cast<u16>(sz[i]);
    }
    static constexpr uint64_t size() { return N - 1; }
};

// These twelve texts double as the token names in g_szTokens, and the words and brackets among
// them are also what the writer puts out.
constexpr CText s_szNull{u"null"};
constexpr CText s_szString{u"string"};
constexpr CText s_szNumber{u"number"};
constexpr CText s_szTrue{u"true"};
constexpr CText s_szFalse{u"false"};
constexpr CText s_szComma{u","};
constexpr CText s_szColon{u":"};
constexpr CText s_szBeginArray{u"["};
constexpr CText s_szEndArray{u"]"};
constexpr CText s_szBeginObject{u"{"};
constexpr CText s_szEndObject{u"}"};
constexpr CText s_szEOF{u"EOF"};

constexpr CText s_msgKeyword{u"Invalid keyword."};
constexpr CText s_msgCharacter{u"Unexpected character."};
constexpr CText s_msgNumber{u"Invalid number format."};
constexpr CText s_msgStringEOF{u"Unexpected EOF in string."};
constexpr CText s_msgEscapeEOF{u"Unexpected escape character in string."};
constexpr CText s_msgEscape{u"Unexpected character in string."};
constexpr CText s_msgHex{u"Invalid hex encoded character."};
constexpr CText s_msgArrayComma{u"Missing comma in array."};
constexpr CText s_msgObjectComma{u"Missing comma in object."};
constexpr CText s_msgObjectKey{u"Unexpected token in object."};
constexpr CText s_msgObjectColon{u"Missing colon in object."};
constexpr CText s_msgToken{u"Unexpected token %s."};
constexpr CText s_msgDepth{u"Nesting too deep."};

// Turns a failed allocation into ThrowMemoryAllocateError, so callers never have to test for null.
// What the constructor of T throws passes through.
template <class T, class... TArgs>
T* NewOrThrow(TArgs&&... args)
{
    T* p = new (std::nothrow) T(std::forward<TArgs>(args)...);
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

// UTF-8 to UTF-16; a malformed sequence (or a code point beyond U+10FFFF) becomes U+FFFD
// rather than losing the whole text.
TString Utf8ToUtf16(char const* szText)
{
    TString result;
    if (!szText)
        return result;
    char const* p = szText;
    char const* const pEnd = szText + std::strlen(szText);
    while (p < pEnd) {
        unsigned int cp = 0;
        char const* pNext = UTF8_to_UTF32_char(&cp, p, pEnd);
        // Guarantees progress: if the decoder does not move on, one byte is skipped, so the loop
        // always ends.
        if (pNext <= p)
            pNext = p + 1;
        p = pNext;
        // The limit also keeps the result within the two units below, since U+10FFFF is the last
        // code point a surrogate pair can express.
        if (cp == RUV_UTF_INVALID || cp > 0x10FFFF)
            cp = 0xFFFD;
        u16 units[2];
        u16* pUnitsEnd = UTF32_to_UTF16_char(units, units + 2, cp);
        result.Append(units, static_cast<uint64_t>(pUnitsEnd - units));
    }
    return result;
}

// The key size in bytes with its terminating zero: "id" has 3 units and takes 6 bytes. Storing and
// looking up must both use this size to match, and the stored zero lets GetKey hand out a
// terminated string.
unsigned long KeyBytes(uint64_t nLength)
{
    return static_cast<unsigned long>(BufferDetail::BytesFor(nLength + 1, sizeof(u16)));
}

// ---------------------------------------------------------------------------
// Reader

[[noreturn]] void Fail(CError::TCode code, u16 const* szFormat, u16 const* szArgument = nullptr)
{
    // Throws a pointer to an object on the heap, so a handler has to catch CError* or a base
    // pointer, not a reference.
    throw new CError(code, szFormat, szArgument);
}

[[noreturn]] void FailMalformed(u16 const* szMessage)
{
    Fail(CError::eMalformed, szMessage);
}

// A zero-terminated UTF-16 text; the zero unit is the end and is never passed.
class CTextSource {
public:
    explicit CTextSource(u16 const* p) noexcept : m_p(p) {}
    int32_t Next() noexcept { return *m_p ? static_cast<int32_t>(*m_p++) : -1; }

private:
    u16 const* m_p;
};

class CUnitSource {
public:
    explicit CUnitSource(IUnitSource& source) noexcept : m_source(source) {}
    int32_t Next()
    {
        int32_t const c = m_source.ReadUnit();
        // Every negative result becomes exactly -1, because the scanner tests for the end with
        // "case -1"; the mask keeps other values within one 16-bit unit.
        return c < 0 ? -1 : (c & 0xFFFF);
    }

private:
    IUnitSource& m_source;
};

class CStreamSource {
public:
    explicit CStreamSource(CTextInputStream* pStream) noexcept : m_pStream(pStream) {}
    int32_t Next()
    {
        // A missing stream reads as empty text, so the parser reports an unexpected end instead of
        // using the pointer.
        if (!IsObjectAddress(m_pStream))
            return -1;
        int32_t const c = m_pStream->ReadChar();
        return c < 0 ? -1 : (c & 0xFFFF);
    }

private:
    CTextInputStream* m_pStream; // held by the caller for the call
};

bool IsDigit(int32_t c) noexcept
{
    return c >= '0' && c <= '9';
}

// The decimal digits of a number, kept as mantissa digits and a power of ten, so that
// any length of digits and exponent is read without overflow and rounded once.
class CNumberBuilder {
public:
    // More digits than any correctly rounded double needs; the rest only decides a tie.
    static constexpr uint64_t kMaxDigits = 800;
    // Exponents beyond this give infinity or zero whatever the digits are.
    static constexpr int64_t kMaxExponent = int64_t(1) << 40;

    // Leading zeros are not stored, so the first kept digit is never zero; the magnitude test in
    // Compute relies on that. An integer digit past the limit still multiplies the value by ten,
    // hence the power step of 1.
    void AddIntegerDigit(int32_t c)
    {
        if (m_nDigits == 0 && c == '0')
            return;
        if (m_nDigits < kMaxDigits)
            Keep(c);
        else
            Drop(c, 1);
    }
    // Each kept digit behind the point lowers the power by one, and so does a leading zero that is
    // not kept: "0.0125" ends as the digits 125 with the power -4. A digit past the limit changes
    // neither.
    void AddFractionDigit(int32_t c)
    {
        if (m_nDigits == 0 && c == '0') {
            m_nPower -= 1;
            return;
        }
        if (m_nDigits < kMaxDigits) {
            Keep(c);
            m_nPower -= 1;
        } else {
            Drop(c, 0);
        }
    }

    // value = digits * 10^(power + exponent).
    double Compute(bool bNegative, int64_t nExponent) const
    {
        double dValue = 0.0;
        if (m_nDigits > 0) {
            // Room for all kept digits, the one extra digit, and the "e" with its exponent.
            char szDigits[kMaxDigits + 1 + 24];
            uint64_t n = m_nDigits;
            int64_t nPower = m_nPower + nExponent;
            std::memcpy(szDigits, m_szDigits, n);
            if (m_bDroppedNonZero) {
                // Stands for the digits beyond the kept ones: never a tie, never exact.
                szDigits[n++] = '1';
                // The extra digit makes the digit string ten times larger, which the power takes
                // back: 12 * 10^3 becomes 121 * 10^2.
                nPower -= 1;
            }
            // Magnitude test: the value lies in [10^(n + power - 1), 10^(n + power)).
            int64_t const nMagnitude = static_cast<int64_t>(n) + nPower;
            // Doubles reach from about 4.9e-324 to 1.8e308, so beyond 400 either way the result is
            // certain, and the exponent text written below stays short.
            if (nMagnitude > 400) {
                dValue = std::numeric_limits<double>::infinity();
            } else if (nMagnitude < -400) {
                dValue = 0.0;
            } else {
                szDigits[n++] = 'e';
                auto const r = std::to_chars(szDigits + n, szDigits + sizeof szDigits, nPower);
                auto const parsed = std::from_chars(szDigits, r.ptr, dValue);
                // from_chars leaves dValue alone when the result is out of range, so the sign of
                // the magnitude decides: 1e309 has magnitude 310 and gives infinity, 1e-350 has
                // -349 and gives zero.
                if (parsed.ec == std::errc::result_out_of_range)
                    dValue = nMagnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
                else if (parsed.ec != std::errc())
                    dValue = 0.0;
            }
        }
        // The sign is applied last, so "-0" gives negative zero.
        return bNegative ? -dValue : dValue;
    }

private:
    // Does not check the limit itself; both callers compare m_nDigits with kMaxDigits first.
    void Keep(int32_t c)
    {
        m_szDigits[m_nDigits++] = static_cast<char>(c);
    }
    void Drop(int32_t c, int nPowerStep)
    {
        if (c != '0')
            m_bDroppedNonZero = true;
        if (m_nPower < kMaxExponent)
            m_nPower += nPowerStep;
    }

    // Neither cleared nor terminated: only the first m_nDigits characters mean anything.
    char m_szDigits[kMaxDigits];
    uint64_t m_nDigits = 0;
    int64_t m_nPower = 0;
    bool m_bDroppedNonZero = false;
};

// Cuts the text into tokens with one unit of look-ahead. On return from Scan, m_c already holds
// the unit behind the token, and the text or value of the token sits in m_string or m_dNumber
// until a later string or number replaces it.
template <class TSource>
class CScanner {
public:
    // m_c is declared before m_source and so is initialized first; the first unit can be read only
    // in the body, once the source exists.
    explicit CScanner(TSource source) : m_dNumber(0.0), m_c(-1), m_source(source) { m_c = m_source.Next(); }

    TToken Scan()
    {
        // Skips every unit from 0 to 0x20, control characters included; -1 for the end is below
        // the range and falls through to the switch.
        while (m_c >= 0 && m_c <= 0x20)
            Advance();
        switch (m_c) {
        case -1:
            return eTokenEOF;
        case ',':
            Advance();
            return eTokenComma;
        case ':':
            Advance();
            return eTokenColon;
        case '[':
            Advance();
            return eTokenBeginArray;
        case ']':
            Advance();
            return eTokenEndArray;
        case '{':
            Advance();
            return eTokenBeginObject;
        case '}':
            Advance();
            return eTokenEndObject;
        case 't':
            // Only the letters of the word are checked. A unit that follows directly, as in
            // "true1", is left for the next Scan, and the parser then misses its comma.
            TryParseKeyword(s_szTrue.m_sz);
            return eTokenTrue;
        case 'f':
            TryParseKeyword(s_szFalse.m_sz);
            return eTokenFalse;
        case 'n':
            TryParseKeyword(s_szNull.m_sz);
            return eTokenNull;
        case '"':
            ScanString();
            return eTokenString;
        default:
            // A leading plus is accepted, and so are leading zeros: "+007" reads as 7. A leading
            // point is not, so ".5" ends as an unexpected character.
            if (m_c == '+' || m_c == '-' || IsDigit(m_c)) {
                ScanNumber();
                return eTokenNumber;
            }
            FailMalformed(s_msgCharacter.m_sz);
        }
    }

    TString m_string;
    double m_dNumber;

private:
    void Advance() { m_c = m_source.Next(); }

    void TryParseKeyword(u16 const* szKeyword)
    {
        for (u16 const* p = szKeyword; *p; ++p) {
            if (m_c != *p)
                FailMalformed(s_msgKeyword.m_sz);
            Advance();
        }
    }

    void ScanString()
    {
        // The parser may have moved the last string out of m_string or left it there; either way
        // the new one has to start empty.
        m_string.Clear();
        Advance();
        for (;;) {
            if (m_c < 0)
                FailMalformed(s_msgStringEOF.m_sz);
            if (m_c == '"') {
                Advance();
                return;
            }
            // Everything but the quote and the backslash is taken as it is, raw control characters
            // and single surrogates included.
            if (m_c != '\\') {
                m_string += static_cast<u16>(m_c);
                Advance();
                continue;
            }
            Advance();
            u16 unit;
            switch (m_c) {
            case -1:
                FailMalformed(s_msgEscapeEOF.m_sz);
            case '"':
            case '/':
            case '\\':
                unit = static_cast<u16>(m_c);
                break;
            case 'b':
                unit = 0x08;
                break;
            case 'f':
                unit = 0x0C;
                break;
            case 'n':
                unit = 0x0A;
                break;
            case 'r':
                unit = 0x0D;
                break;
            case 't':
                unit = 0x09;
                break;
            // Four hex digits make one unit: "00E9" builds up 0, 0, 0xE, 0xE9. A surrogate pair is
            // written as two escapes, handled in two rounds that append their units side by side.
            case 'u': {
                unsigned nValue = 0;
                for (int i = 0; i < 4; ++i) {
                    // Advancing before each digit leaves m_c on the last one, so the common
                    // Advance below passes it just as it passes a single escape letter.
                    Advance();
                    int const nDigit = ruv_hexvalue(m_c);
                    if (nDigit < 0)
                        FailMalformed(s_msgHex.m_sz);
                    nValue = (nValue << 4) | static_cast<unsigned>(nDigit);
                }
                unit = static_cast<u16>(nValue);
                break;
            }
            default:
                FailMalformed(s_msgEscape.m_sz);
            }
            m_string += unit;
            Advance();
        }
    }

    void ScanNumber()
    {
        bool bNegative = false;
        if (m_c == '+' || m_c == '-') {
            bNegative = m_c == '-';
            Advance();
        }
        // At least one digit must come before the point, so "-" and "-.5" are refused. After the
        // point none is needed.
        if (!IsDigit(m_c))
            FailMalformed(s_msgCharacter.m_sz);
        CNumberBuilder builder;
        while (IsDigit(m_c)) {
            builder.AddIntegerDigit(m_c);
            Advance();
        }
        if (m_c == '.') {
            Advance();
            while (IsDigit(m_c)) {
                builder.AddFractionDigit(m_c);
                Advance();
            }
        }
        int64_t nExponent = 0;
        if (m_c == 'e' || m_c == 'E') {
            Advance();
            bool bNegativeExponent = false;
            if (m_c == '+' || m_c == '-') {
                bNegativeExponent = m_c == '-';
                Advance();
            }
            if (!IsDigit(m_c))
                FailMalformed(s_msgNumber.m_sz);
            while (IsDigit(m_c)) {
                // Stops adding once the cap is reached but still consumes the digits. The last
                // step starts below 2^40, so the result stays far within 64 bits.
                if (nExponent < CNumberBuilder::kMaxExponent)
                    nExponent = nExponent * 10 + (m_c - '0');
                Advance();
            }
            if (bNegativeExponent)
                nExponent = -nExponent;
        }
        // For "-12.5e3" the builder holds the digits 125 with power -1; with the exponent 3 that
        // is 125 * 10^2, negated to -12500.
        m_dNumber = builder.Compute(bNegative, nExponent);
    }

    int32_t m_c; // the next unit not yet consumed, -1 at the end
    TSource m_source;
};

// ParseValue expects the first token of a value in m_token and leaves its last one there, so each
// caller scans for what follows. The parser must take a string out of the scanner before the next
// Scan.
template <class TSource>
class CParser {
public:
    explicit CParser(TSource source) : m_scanner(source), m_token(eTokenEOF) {}

    CValue Parse()
    {
        m_token = m_scanner.Scan();
        // Reading stops after one value, and text behind it is not examined. The scanner has by
        // then taken one unit beyond the value from the source, which matters to a caller that
        // goes on reading the same stream.
        return ParseValue(0);
    }

private:
    CValue ParseValue(int nDepth)
    {
        switch (m_token) {
        case eTokenNull:
            return CValue();
        case eTokenString:
            return CValue(std::move(m_scanner.m_string));
        case eTokenNumber:
            return CValue(m_scanner.m_dNumber);
        case eTokenTrue:
            return CValue(true);
        case eTokenFalse:
            return CValue(false);
        case eTokenBeginArray:
            return ParseArray(nDepth + 1);
        case eTokenBeginObject:
            return ParseObject(nDepth + 1);
        default:
            // Handles empty text, which gives "Unexpected token EOF.", as well as a comma or
            // closing bracket where a value should be.
            Fail(CError::eUnexpectedToken, s_msgToken.m_sz, g_szTokens[m_token]);
        }
    }

    CValue ParseArray(int nDepth)
    {
        // The depth counts the open arrays and objects, the outermost being 1. The limit bounds
        // the recursion here and also that of Clear and Visit on the finished value.
        if (nDepth > kMaxDepth)
            FailMalformed(s_msgDepth.m_sz);
        CValue result(eArray);
        m_token = m_scanner.Scan();
        if (m_token == eTokenEndArray)
            return result;
        for (;;) {
            result.Append(ParseValue(nDepth));
            m_token = m_scanner.Scan();
            if (m_token == eTokenEndArray)
                return result;
            if (m_token != eTokenComma)
                FailMalformed(s_msgArrayComma.m_sz);
            // The loop goes straight to ParseValue, so "[1,]" fails there on the closing bracket.
            m_token = m_scanner.Scan();
        }
    }

    CValue ParseObject(int nDepth)
    {
        if (nDepth > kMaxDepth)
            FailMalformed(s_msgDepth.m_sz);
        CValue result(eObject);
        m_token = m_scanner.Scan();
        if (m_token == eTokenEndObject)
            return result;
        TString key;
        for (;;) {
            // Also reached after a comma, so "{"a":1,}" is refused here.
            if (m_token != eTokenString)
                FailMalformed(s_msgObjectKey.m_sz);
            // Has to happen before the value is scanned, since a string value would overwrite
            // m_string.
            key = std::move(m_scanner.m_string);
            m_token = m_scanner.Scan();
            if (m_token != eTokenColon)
                FailMalformed(s_msgObjectColon.m_sz);
            m_token = m_scanner.Scan();
            CValue value = ParseValue(nDepth);
            // If a key repeats, AddEntry replaces the earlier value, so the last one wins.
            result.AddEntry(key.data(), std::move(value));
            m_token = m_scanner.Scan();
            if (m_token == eTokenEndObject)
                return result;
            if (m_token != eTokenComma)
                FailMalformed(s_msgObjectComma.m_sz);
            m_token = m_scanner.Scan();
        }
    }

    CScanner<TSource> m_scanner;
    TToken m_token;
};

// ---------------------------------------------------------------------------
// Writer

// The caller's buffer: each piece is copied only when it fits entirely, and nothing
// after the first piece that did not fit; the count goes on regardless.
class CBufferSink {
public:
    // Tells the generator at compile time whether units go on to an encoder. A buffer of UTF-16
    // units can hold a lone surrogate as it is, so none is escaped here.
    static constexpr bool kUnitSink = false;

    CBufferSink(u16* pBuffer, uint64_t nCapacity) noexcept : m_pBuffer(pBuffer), m_nCapacity(nCapacity) {}

    void Piece(u16 const* p, uint64_t n) noexcept
    {
        if (m_pBuffer && !m_bCut) {
            // Until the first cut m_nCount never exceeds m_nCapacity, so the subtraction cannot
            // wrap; after it the count may, which is why m_bCut is tested first.
            if (n <= m_nCapacity - m_nCount) {
                std::memcpy(m_pBuffer + m_nCount, p, n * sizeof(u16));
            } else {
                m_bCut = true;
            }
        }
        m_nCount += n;
    }
    bool EscapesNonAscii() const noexcept { return false; }

    // Returns the units needed with the terminating zero. For the text null and a capacity of 4,
    // all four units are copied but no zero is written, and the result is 5: a result above the
    // capacity means the buffer holds no complete, terminated text.
    uint64_t Finish() noexcept
    {
        uint64_t const nNeeded = m_nCount + 1;
        if (m_pBuffer && !m_bCut && nNeeded <= m_nCapacity)
            m_pBuffer[m_nCount] = 0;
        return nNeeded;
    }

private:
    u16* m_pBuffer;
    uint64_t m_nCapacity;
    uint64_t m_nCount = 0;
    bool m_bCut = false;
};

class CUnitSink {
public:
    static constexpr bool kUnitSink = true;

    // Asks the sink once and keeps the answer, so it cannot change in the middle of a text.
    explicit CUnitSink(IUnitSink& sink) : m_sink(sink), m_bEscape(sink.EscapesNonAscii()) {}

    void Piece(u16 const* p, uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i)
            m_sink.PutUnit(p[i]);
    }
    bool EscapesNonAscii() const noexcept { return m_bEscape; }

private:
    IUnitSink& m_sink;
    bool m_bEscape;
};

// Units go through the stream's character writer, so that they take its encoding and
// every line feed its line ending.
class CStreamSink {
public:
    static constexpr bool kUnitSink = true;

    explicit CStreamSink(CTextOutputStream* pStream) noexcept
        : m_pStream(pStream), m_bEscape(!IsValidObject(pStream) || pStream->GetEncoding() == CTextStream::eEncodingDetect ||
                                        pStream->GetEncoding() == CTextStream::eEncodingLocale)
    {
    }

    void Piece(u16 const* p, uint64_t n)
    {
        if (!IsObjectAddress(m_pStream))
            return;
        for (uint64_t i = 0; i < n; ++i)
            m_pStream->PutWChar(p[i]);
    }
    bool EscapesNonAscii() const noexcept { return m_bEscape; }

private:
    CTextOutputStream* m_pStream; // held by the caller for the call
    bool m_bEscape;
};

bool IsHighSurrogate(u16 unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(u16 unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Prints a value over several lines: every element and entry gets its own, indented by two spaces
// per level. It moves down the tree by calling Visit on each child with itself, and m_nLevel
// carries the depth between those calls.
template <class TSink>
class CGenerator final : public IVisitor {
public:
    explicit CGenerator(TSink& sink) noexcept : m_sink(sink)
    {
        for (u16& unit : m_szSpaces)
            unit = ' ';
    }

    void OnNull() override { Put(s_szNull); }
    void OnBoolean(bool bValue) override
    {
        if (bValue)
            Put(s_szTrue);
        else
            Put(s_szFalse);
    }

    void OnNumber(double dValue) override
    {
        char szNumber[128];
        char const* p = ruv_ftoa(szNumber, sizeof szNumber, -1, -1, dValue);
        // A number always has to leave some text, or the output would not be valid JSON.
        if (!p || !*p)
            p = "0";
        u16 units[128];
        uint64_t n = 0;
        while (p[n] && n < 127) {
            // Going through unsigned char keeps a char with its top bit set from being
            // sign-extended into a different unit.
            units[n] = static_cast<unsigned char>(p[n]);
            ++n;
        }
        m_sink.Piece(units, n);
    }

    // Also used for object keys. The text ends at its first zero unit, and a null pointer is
    // written as an empty string.
    void OnString(u16 const* szText) override
    {
        static constexpr u16 kQuote = '"';
        static constexpr char kHex[] = "0123456789ABCDEF";
        m_sink.Piece(&kQuote, 1);
        bool const bEscapeNonAscii = m_sink.EscapesNonAscii();
        for (u16 const* p = szText; p && *p; ++p) {
            u16 const unit = *p;
            u16 escape[6] = {'\\', 0, 0, 0, 0, 0};
            uint64_t nEscape = 2;
            switch (unit) {
            case '"':
                escape[1] = '"';
                break;
            case '\\':
                escape[1] = '\\';
                break;
            case 0x08:
                escape[1] = 'b';
                break;
            case 0x0C:
                escape[1] = 'f';
                break;
            case 0x0A:
                escape[1] = 'n';
                break;
            case 0x0D:
                escape[1] = 'r';
                break;
            case 0x09:
                escape[1] = 't';
                break;
            default: {
                // Other control characters are not allowed raw in JSON text; units from
                // U+0080 up are escaped for 8-bit targets, and a lone surrogate for every
                // encoding target, which could not encode it.
                bool bHexEscape = unit < 0x20;
                if (unit >= 0x80) {
                    if (bEscapeNonAscii) {
                        bHexEscape = true;
                    } else if constexpr (TSink::kUnitSink) {
                        // Reading p[1] stays within the text: the current unit is not zero, so at
                        // worst the terminator follows.
                        if (IsHighSurrogate(unit) && IsLowSurrogate(p[1])) {
                            m_sink.Piece(p, 2);
                            // Together with the step of the loop this passes both halves of the
                            // pair.
                            ++p;
                            continue;
                        }
                        bHexEscape = IsHighSurrogate(unit) || IsLowSurrogate(unit);
                    }
                }
                if (!bHexEscape) {
                    m_sink.Piece(p, 1);
                    continue;
                }
                escape[1] = 'u';
                escape[2] = kHex[(unit >> 12) & 0xF];
                escape[3] = kHex[(unit >> 8) & 0xF];
                escape[4] = kHex[(unit >> 4) & 0xF];
                escape[5] = kHex[unit & 0xF];
                nEscape = 6;
                break;
            }
            }
            m_sink.Piece(escape, nEscape);
        }
        m_sink.Piece(&kQuote, 1);
    }

    void OnArray(CValue const& value) override
    {
        uint64_t const nCount = value.GetCount();
        if (nCount == 0) {
            Put(s_szEmptyArray);
            return;
        }
        Put(s_szOpenArray);
        ++m_nLevel;
        for (uint64_t i = 0; i < nCount; ++i) {
            if (i > 0)
                Put(s_szSeparator);
            PrintIndent();
            value.GetAt(i).Visit(*this);
        }
        // Lowered before the closing bracket is printed, so that it lines up with the line that
        // opened the array.
        --m_nLevel;
        Put(s_szLineFeed);
        PrintIndent();
        Put(s_szEndArray);
    }

    void OnObject(CValue const& value) override
    {
        if (value.GetBegin() == value.GetEnd()) {
            Put(s_szEmptyObject);
            return;
        }
        Put(s_szOpenObject);
        ++m_nLevel;
        // Map positions come from GetBegin and GetNext and need not start at 0, so a flag marks
        // the first entry instead of a test on i.
        bool bFirst = true;
        for (int i = value.GetBegin(); i != value.GetEnd(); i = value.GetNext(i)) {
            if (!bFirst)
                Put(s_szSeparator);
            bFirst = false;
            PrintIndent();
            OnString(value.GetKey(i));
            Put(s_szKeySeparator);
            value.GetValue(i).Visit(*this);
        }
        --m_nLevel;
        Put(s_szLineFeed);
        PrintIndent();
        Put(s_szEndObject);
    }

private:
    static constexpr CText s_szEmptyArray{u"[]"};
    static constexpr CText s_szEmptyObject{u"{}"};
    static constexpr CText s_szOpenArray{u"[\n"};
    static constexpr CText s_szOpenObject{u"{\n"};
    static constexpr CText s_szSeparator{u",\n"};
    static constexpr CText s_szKeySeparator{u": "};
    static constexpr CText s_szLineFeed{u"\n"};

    template <std::size_t N>
    void Put(CText<N> const& text)
    {
        m_sink.Piece(text.m_sz, text.size());
    }

    // Two spaces per level, in pieces of at most 255 units.
    void PrintIndent()
    {
        // Level 3 gives 6 spaces; level 130 needs 260 and goes out as 255 and 5.
        uint64_t nSpaces = m_nLevel * 2;
        while (nSpaces > 0) {
            uint64_t const n = nSpaces < 255 ? nSpaces : 255;
            m_sink.Piece(m_szSpaces, n);
            nSpaces -= n;
        }
    }

    TSink& m_sink;
    uint64_t m_nLevel = 0;
    u16 m_szSpaces[256];
};

} // namespace

// Indexed by TToken when ParseValue reports an unexpected token, so the order here must follow
// that enumeration.
unsigned short const* const g_szTokens[12] = {
    s_szNull.m_sz,       s_szString.m_sz,      s_szNumber.m_sz,   s_szTrue.m_sz,
    s_szFalse.m_sz,      s_szComma.m_sz,       s_szColon.m_sz,    s_szBeginArray.m_sz,
    s_szEndArray.m_sz,   s_szBeginObject.m_sz, s_szEndObject.m_sz, s_szEOF.m_sz,
};

// ---------------------------------------------------------------------------
// CValue

CValue const CValue::g_null;

CValue::CValue(double dValue) noexcept : m_type(eNumber), m_nPayload(0)
{
    m_dNumber = dValue;
}

// The whole payload is zeroed first because m_bValue may cover only part of it, while a move
// copies all of it.
CValue::CValue(bool bValue) noexcept : m_type(bValue ? eTrue : eFalse), m_nPayload(0)
{
    m_bValue = bValue;
}

CValue::CValue(char const* szText) : m_type(eNull), m_nPayload(0)
{
    // The type becomes eString only once the string exists, so Clear can never meet a string value
    // without its string.
    m_pString = NewOrThrow<TString>(Utf8ToUtf16(szText));
    m_type = eString;
}

CValue::CValue(unsigned short const* szText) : m_type(eNull), m_nPayload(0)
{
    m_pString = NewOrThrow<TString>(szText);
    m_type = eString;
}

CValue::CValue(TString&& text) : m_type(eNull), m_nPayload(0)
{
    m_pString = NewOrThrow<TString>(std::move(text));
    m_type = eString;
}

CValue::CValue(TValueType type) : m_type(eNull), m_nPayload(0)
{
    switch (type) {
    case eObject:
        m_pMap = NewOrThrow<CBasicMap>();
        break;
    case eArray:
        m_pArray = NewOrThrow<TArray>();
        break;
    case eString:
        m_pString = NewOrThrow<TString>();
        break;
    case eNumber:
        m_dNumber = 0.0;
        break;
    case eTrue:
        m_bValue = true;
        break;
    case eFalse:
        m_bValue = false;
        break;
    default:
        break;
    }
    // Set last for the same reason: a failed allocation above leaves the type at eNull.
    m_type = type;
}

// Number, flag and pointer all share the one payload, so copying it moves any type. The source
// must turn into null, or both values would delete the same object.
CValue::CValue(CValue&& other) noexcept : m_type(other.m_type), m_nPayload(other.m_nPayload)
{
    other.m_type = eNull;
    other.m_nPayload = 0;
}

CValue& CValue::operator=(CValue&& other) noexcept
{
    // Without this test, assigning a value to itself would clear it before it is copied.
    if (this != &other) {
        Clear();
        m_type = other.m_type;
        m_nPayload = other.m_nPayload;
        other.m_type = eNull;
        other.m_nPayload = 0;
    }
    return *this;
}

// Deleting a child runs its destructor, so nested values go with it, one level of recursion per
// level of nesting. The value ends as a null that can be used again.
void CValue::Clear() noexcept
{
    switch (m_type) {
    case eObject:
        for (int i = m_pMap->GetBegin(); i != m_pMap->GetEnd(); i = m_pMap->GetNext(i))
            delete static_cast<CValue*>(m_pMap->GetValue(i));
        delete m_pMap;
        break;
    case eArray:
        for (CValue* pElement : *m_pArray)
            delete pElement;
        delete m_pArray;
        break;
    case eString:
        delete m_pString;
        break;
    default:
        break;
    }
    m_type = eNull;
    m_nPayload = 0;
}

// Never returns null: any other type gives an empty string. A string's text belongs to the value
// and is good only until that is cleared, reassigned or moved from.
unsigned short const* CValue::GetString() const noexcept
{
    static constexpr u16 kEmpty = 0;
    return m_type == eString ? m_pString->data() : &kEmpty;
}

uint64_t CValue::GetCount() const noexcept
{
    return m_type == eArray ? m_pArray->size() : 0;
}

// A wrong type or an index past the end gives the shared null value, so callers can chain lookups
// without testing each step.
CValue const& CValue::GetAt(uint64_t nIndex) const noexcept
{
    if (m_type != eArray || nIndex >= m_pArray->size())
        return g_null;
    return *(*m_pArray)[nIndex];
}

// On anything but an array nothing happens and the caller keeps value.
void CValue::Append(CValue&& value)
{
    if (m_type != eArray)
        return;
    CValue* pElement = NewOrThrow<CValue>(std::move(value));
    try {
        m_pArray->push_back(pElement);
    } catch (...) {
        // Hands the content back to the caller, who is then left with the value as it was before
        // the failed call.
        value = std::move(*pElement);
        delete pElement;
        throw;
    }
}

void CValue::AddEntry(char const* szKey, CValue&& value)
{
    if (m_type != eObject || !szKey)
        return;
    TString const key = Utf8ToUtf16(szKey);
    AddEntry(key.data(), std::move(value));
}

void CValue::AddEntry(unsigned short const* szKey, CValue&& value)
{
    if (m_type != eObject || !szKey)
        return;
    // The key is measured up to its first zero unit.
    unsigned long const nKeyBytes = KeyBytes(ruv_wcslen(szKey));
    CValue* pEntry = NewOrThrow<CValue>(std::move(value));
    int const nIndex = m_pMap->GetIndex(szKey, nKeyBytes);
    if (nIndex >= 0) {
        auto* pOld = static_cast<CValue*>(m_pMap->GetValue(nIndex));
        // The map gets its new pointer before the old value is deleted, so it never holds a
        // pointer to a deleted one. The entry keeps its place.
        m_pMap->SetValue(nIndex, pEntry);
        delete pOld;
        return;
    }
    try {
        m_pMap->AddEntry(szKey, nKeyBytes, pEntry);
    } catch (...) {
        value = std::move(*pEntry);
        delete pEntry;
        throw;
    }
}

CValue const& CValue::operator[](char const* szKey) const
{
    if (m_type != eObject || !szKey)
        return g_null;
    TString const key = Utf8ToUtf16(szKey);
    return (*this)[key.data()];
}

// A missing key and a value that is no object both give g_null, on which the operator gives g_null
// again. So value["a"]["b"] works even if "a" is absent.
CValue const& CValue::operator[](unsigned short const* szKey) const
{
    if (m_type != eObject || !szKey)
        return g_null;
    auto const* pValue = static_cast<CValue const*>(m_pMap->GetEntry(szKey, KeyBytes(ruv_wcslen(szKey))));
    return pValue ? *pValue : g_null;
}

unsigned short const* CValue::GetKey(int i) const noexcept
{
    if (m_type != eObject)
        return nullptr;
    return static_cast<u16 const*>(m_pMap->GetKey(i));
}

CValue const& CValue::GetValue(int i) const noexcept
{
    if (m_type != eObject)
        return g_null;
    auto const* pValue = static_cast<CValue const*>(m_pMap->GetValue(i));
    return pValue ? *pValue : g_null;
}

// Makes exactly one call on the visitor. Going down to the children is up to its OnArray and
// OnObject, which get the whole value for that.
void CValue::Visit(IVisitor& visitor) const
{
    switch (m_type) {
    case eNull:
        visitor.OnNull();
        break;
    case eObject:
        visitor.OnObject(*this);
        break;
    case eArray:
        visitor.OnArray(*this);
        break;
    case eString:
        visitor.OnString(m_pString->data());
        break;
    case eNumber:
        visitor.OnNumber(m_dNumber);
        break;
    case eTrue:
        visitor.OnBoolean(true);
        break;
    case eFalse:
        visitor.OnBoolean(false);
        break;
    default:
        break;
    }
}

// A null pointer counts as empty text, which holds no value, so it throws eUnexpectedToken. Like
// the other Read overloads it reports errors by throwing CError*.
CValue CValue::Read(unsigned short const* szText)
{
    static constexpr u16 kEmpty = 0;
    CParser<CTextSource> parser{CTextSource(szText ? szText : &kEmpty)};
    return parser.Parse();
}

CValue CValue::Read(CObjectPtr<CTextInputStream> const& pStream)
{
    // The source inside the parser has only a plain pointer; this reference keeps the stream alive
    // even if the caller's pointer is reset meanwhile.
    CObjectPtr<CTextInputStream> const pHeld = pStream;
    CParser<CStreamSource> parser{CStreamSource(pHeld.get())};
    return parser.Parse();
}

CValue CValue::Read(IUnitSource& source)
{
    CParser<CUnitSource> parser{CUnitSource(source)};
    return parser.Parse();
}

void CValue::Write(CObjectPtr<CTextOutputStream> const& pStream) const
{
    CObjectPtr<CTextOutputStream> const pHeld = pStream;
    // Declared before the generator, which keeps a reference to it and must not outlive it.
    CStreamSink sink(pHeld.get());
    CGenerator<CStreamSink> generator(sink);
    Visit(generator);
}

void CValue::Write(IUnitSink& sink) const
{
    CUnitSink unitSink(sink);
    CGenerator<CUnitSink> generator(unitSink);
    Visit(generator);
}

// Can be called first with a null buffer, which only counts, and then with a buffer of the
// returned size: the text null returns 5, and 5 units hold it with its zero.
uint64_t CValue::Write(unsigned short* pBuffer, uint64_t nCapacity) const
{
    CBufferSink sink(pBuffer, nCapacity);
    CGenerator<CBufferSink> generator(sink);
    Visit(generator);
    return sink.Finish();
}

// ---------------------------------------------------------------------------
// IVisitor

void IVisitor::OnObject(CValue const& value)
{
    for (int i = value.GetBegin(); i != value.GetEnd(); i = value.GetNext(i))
        value.GetValue(i).Visit(*this);
}

void IVisitor::OnArray(CValue const& value)
{
    uint64_t const nCount = value.GetCount();
    for (uint64_t i = 0; i < nCount; ++i)
        value.GetAt(i).Visit(*this);
}

// ---------------------------------------------------------------------------
// CError

CError::CError(TCode code, unsigned short const* szFormat, ...) : IError(static_cast<TPDFErrorCode>(code))
{
    u16 szMessage[512];
    szMessage[0] = 0;
    va_list args;
    va_start(args, szFormat);
    std::size_t const n = szFormat ? ruv_vswprintf(szMessage, 512, szFormat, args) : 0;
    va_end(args);
    // The buffer holds at most 511 units and a zero, so any result of 512 or more is cut down to
    // 511 and Set never reads beyond it.
    m_message.Set(szMessage, n < 512 ? n : 511);
}

CError::CError(CError const& other) : IError(other), m_message(other.m_message) {}

CError::~CError() = default;

unsigned long CError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    return static_cast<unsigned long>(m_message.CopyTo(pBuffer, nSize));
}

int CError::GetLevel() const
{
    return 2;
}

// The copy is made with new and belongs to the caller.
CError* CError::Clone() const
{
    return new CError(*this);
}

} // namespace RUV::JSON
