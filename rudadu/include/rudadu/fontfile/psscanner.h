// The PostScript tokeniser of Type 1 font programs and CMaps: numbers (with radix and
// exponent forms), strings in literal, hexadecimal and base-85 notation, literal names,
// executable names, the keywords of a fixed table of operator names, and the bracket
// tokens. It interprets nothing.
//
// The scanner keeps no byte of its own ahead of its input: after a token the input's
// current byte is the first one the token did not consume (names and numbers stop before
// the white space or delimiter that ends them). A caller may therefore read raw bytes
// from GetInput() between two tokens (the encrypted bytes after RD) and the next
// GetToken continues after them. Token buffers live inside the object: scanning allocates
// nothing.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace RUV {
class CBufferedInputStream;
template <class T>
class IBasicStream;
} // namespace RUV

namespace PS {

class CScanner {
public:
    // Token kinds. 14 to 346 are the keywords, one per entry of m_tokens, in its order.
    enum TToken : int32_t {
        eSpace = 0, // white space or a comment, never the result of GetToken
        eInteger = 1,
        eReal = 2,
        eString = 3,
        eName = 4,     // literal name (slash form), text without the slash
        eOperator = 5, // executable name that is no keyword
        eBeginArray = 6,
        eEndArray = 7,
        eBeginProc = 8,
        eEndProc = 9,
        eBeginDict = 10,
        eEndDict = 11,
        eError = 12, // malformed token
        eEOF = 13,
        eFirstKeyword = 14,
        eLastKeyword = 346,

        // The keywords other layers use by value.
        eFontDirectory = 14,
        eStandardEncoding = 17,
        eArray = 28,
        eBegin = 33,
        eBind = 34,
        eCloseFile = 47,
        eCurrentDict = 71,
        eCurrentFile = 72,
        eCvn = 100,
        eCvx = 104,
        eDef = 105,
        eDefineFont = 107,
        eDefineResource = 108,
        eDict = 111,
        eDup = 115,
        eEnd = 117,
        eExch = 123,
        eExec = 124,
        eExecuteOnly = 128,
        eFalse = 132,
        eFindFont = 140,
        eFindResource = 141,
        eFor = 146,
        eGet = 150,
        eIf = 162,
        eIfElse = 163,
        eIndex = 166,
        eKnown = 178,
        eMark = 191,
        eNoAccess = 200,
        eNull = 202,
        ePop = 208,
        ePut = 214,
        eReadOnly = 223,
        eSystemDict = 312,
        eTrue = 316,
        eUserDict = 329,
        eWhere = 337,
    };

    struct CKeyword {
        int32_t m_nToken;
        char const* m_szText;
    };

    static constexpr int kKeywordCount = 333;
    // The longest string kept (later bytes are read and dropped) and the longest name or
    // number text kept.
    static constexpr int kMaxString = 65535;
    static constexpr int kMaxName = 127;

    // The keywords sorted byte-wise; entry i has the token 14 + i. "ucahcestatus" is
    // spelled so: the usual spelling is an ordinary executable name.
    static CKeyword const m_tokens[kKeywordCount];
    // Character classes: 0 white space (00 09 0A 0C 0D 20), 1 delimiter (% ( ) / < > [ ]
    // { }), 2 regular (every other byte, 0x80 to 0xFF included).
    static unsigned char const (&m_iCharType)[256];

    // The keyword value of a text, eOperator when it is no keyword.
    static TToken FindKeyword(char const* szText) noexcept;

    // Takes a reference on the stream (null reads as an empty input) and reads it through
    // a buffer of 8192 bytes. The stream is not moved.
    explicit CScanner(RUV::IBasicStream<unsigned char>* pStream);
    CScanner(CScanner const&) = delete;
    CScanner& operator=(CScanner const&) = delete;
    virtual ~CScanner();

    // Reads the next token: true when one was read (an eError token included), false at
    // the end of the input (kind eEOF), and again false on every later call.
    bool GetToken();

    TToken GetTokenKind() const noexcept { return m_token; }
    // Numbers: the integer value (for a real the part before the point or exponent, with
    // the sign; saturated to the 32-bit range) and the real value.
    int32_t GetIntegerValue() const noexcept { return m_nIntValue; }
    double GetRealValue() const noexcept { return m_dRealValue; }
    // The bytes of the last string token, zero-terminated, and their count.
    unsigned char const* GetString() const noexcept { return m_string; }
    int32_t GetStringLength() const noexcept { return m_nStringLength; }
    // The text of the last name, executable name, keyword or number, zero-terminated. A
    // string, bracket or error of the single ">" leaves the text of an earlier token.
    char const* GetText() const noexcept { return m_szName; }
    // The buffered input; callers may read raw bytes from it between tokens.
    RUV::CBufferedInputStream* GetInput() const noexcept { return m_pInput.get(); }

protected:
    TToken m_token = eError;
    int32_t m_nIntValue = 0;
    double m_dRealValue = 0.0;
    unsigned char m_string[kMaxString + 1];
    char m_szName[kMaxName + 1];
    int32_t m_nStringLength = 0;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pInput;

private:
    void SkipWhiteSpace();
    void SkipComment();
    void ScanExecutableName();
    void ScanLiteralName();
    void ScanNumber();
    void ScanLiteralString();
    void ScanHexString();
    void ScanBase85String();
    // Appends to the string buffer, dropping bytes beyond kMaxString.
    void AppendString(unsigned char b) noexcept
    {
        if (m_nStringLength < kMaxString)
            m_string[m_nStringLength++] = b;
    }
};

} // namespace PS
