// The lexical scanner of PDF syntax: turns the bytes of a file, an object stream or a
// content stream into tokens (numbers, strings, names, delimiters, the keywords of object
// syntax and the content-stream operators), and finds stream data, inline-image data,
// header lines and keywords by scanning forwards or backwards.
//
// The scanner reads a RUV::CBufferedInputStream byte by byte through its buffer. While a
// PDF/A conformance is validated it also records how each token was separated from the
// one before, so that the parser can report the separator rules of PDF/A.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvmessages.h>
#include <duzuru/core/ruvobject.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace PDF {

class CScanner {
public:
    // Token kinds. 23 to 97 are the content operators, in the order of m_szOperator.
    enum TToken : int32_t {
        eTokenComment = 0, // skipped, never returned
        eTokenNull = 1,
        eTokenFalse = 2,
        eTokenTrue = 3,
        eTokenInteger = 4,
        eTokenReal = 5,
        eTokenString = 6, // literal or hexadecimal
        eTokenName = 7,
        eTokenArrayBegin = 8,
        eTokenArrayEnd = 9,
        eTokenDictBegin = 10,
        eTokenDictEnd = 11,
        eTokenStream = 12,
        eTokenEndStream = 13,
        eTokenReference = 14, // R
        eTokenObj = 15,
        eTokenEndObj = 16,
        eTokenXRef = 17,
        eTokenTrailer = 18,
        eTokenStartXRef = 19,
        eTokenUnknown = 20, // a word of regular bytes that is no keyword
        eTokenEOF = 21,
        eTokenInvalid = 22, // malformed token
        eTokenFirstOperator = 23,
        eTokenLastOperator = 97,
    };

    static constexpr int kOperatorCount = 75;
    static constexpr int kStateCount = 132;
    static constexpr int kTransitionCount = 1168;
    // No limit on the length of strings or names.
    static constexpr uint64_t kNoLimit = ~uint64_t(0);
    // Whatever the limits say, the text of one string or name never grows beyond this
    // many bytes: the rest is consumed and dropped, and the token is malformed.
    static constexpr uint64_t kMaxTextLength = uint64_t(64) << 20;

    // One state of the keyword recogniser: the prefix of one or more known words.
    struct SState {
        uint16_t nOffset; // first entry in m_nextstate
        uint8_t nFirst;   // byte of the first entry
        uint8_t nCount;   // entries, one per byte from nFirst
        int32_t nToken;   // low 16 bits: the word's token, or eTokenUnknown
    };

    // What Save keeps and Restore puts back.
    class CScannerState {
    public:
        CScannerState() = default;
        bool IsEmpty() const noexcept { return !m_bSaved; }

    private:
        friend class CScanner;
        TToken m_token = eTokenInvalid;
        int64_t m_nIntValue = 0;
        RUV::CBuffer<char, false, 256> m_text;
        int32_t m_nTextLength = 0;
        int64_t m_nPosition = -1;
        double m_dRealValue = 0.0;
        int64_t m_nTokenPosition = 0;
        bool m_bSaved = false;
    };

    // Character classes, one per byte value: 0 white space, 1 delimiter, 2 regular.
    static const unsigned char m_iCharType[256];
    // The content operators, zero-terminated; token 23 + i is m_szOperator[i].
    static char const* const m_szOperator[kOperatorCount];
    // The keyword recogniser. State 0 is the empty prefix. For a state s and a byte c
    // with c - nFirst below nCount, m_nextstate[nOffset + c - nFirst] is the state reached
    // by appending c (0: no known word continues so); the column of the space (0x20) holds
    // -1 when the prefix is itself a word.
    static const std::array<SState, kStateCount> m_state;
    static const std::array<int16_t, kTransitionCount> m_nextstate;

    enum TCharType : unsigned char { eWhiteSpace = 0, eDelimiter = 1, eRegular = 2 };
    static bool IsWhiteSpace(int c) noexcept { return c >= 0 && m_iCharType[c & 0xFF] == eWhiteSpace; }
    static bool IsDelimiter(int c) noexcept { return c >= 0 && m_iCharType[c & 0xFF] == eDelimiter; }
    static bool IsRegular(int c) noexcept { return c >= 0 && m_iCharType[c & 0xFF] == eRegular; }

    // The token of a complete word as GetToken gives it for these bytes (eTokenUnknown
    // for an unknown word, eTokenInvalid for a proper prefix of a known one or no bytes).
    static TToken RecognizeWord(unsigned char const* pWord, std::size_t nLength) noexcept;
    // The name of an operator token, null for any other token.
    static char const* GetOperatorName(int32_t token) noexcept;
    static bool IsOperator(int32_t token) noexcept
    {
        return token >= eTokenFirstOperator && token <= eTokenLastOperator;
    }

    // Takes a reference on the stream (which may be null: every read then ends at once).
    // Errors go to the context (not owned; null: logged and dropped).
    CScanner(RUV::CBufferedInputStream* pStream, RUV::IErrorContext* pErrorContext, TPDFCompliance compliance);
    CScanner(CScanner const&) = delete;
    CScanner& operator=(CScanner const&) = delete;
    virtual ~CScanner();

    // Validation is on for a PDF/A conformance; the compliance also sets the longest
    // string and name that are accepted without a report.
    void SetValidateCompliance(TPDFCompliance compliance);
    bool IsValidating() const noexcept { return m_bValidate; }
    uint64_t GetMaxStringLength() const noexcept { return m_nMaxStringLength; }
    uint64_t GetMaxNameLength() const noexcept { return m_nMaxNameLength; }

    // Reads the next token. False only when the input ends before a token starts (the
    // kind is then eTokenEOF).
    bool GetToken();

    TToken GetTokenKind() const noexcept { return m_token; }
    // The stream position of the token's first byte, while position recording is on.
    int64_t GetTokenPosition() const noexcept { return m_nTokenPosition; }
    // Integers: the value; reals: the value truncated towards zero (saturated to the
    // 64-bit range).
    int64_t GetIntegerValue() const noexcept { return m_nIntValue; }
    // The value of the last number token.
    double GetRealValue() const noexcept { return m_dRealValue; }
    // The bytes of the last string or name (decoded), followed by a zero byte.
    char const* GetText() const noexcept { return m_text.data(); }
    unsigned char const* GetTextBytes() const noexcept
    {
        return reinterpret_cast<unsigned char const*>(m_text.data());
    }
    int32_t GetTextLength() const noexcept { return m_nTextLength; }

    void SetRecordPosition(bool bRecord) noexcept { m_bRecordPosition = bRecord; }
    bool IsRecordingPosition() const noexcept { return m_bRecordPosition; }

    // Separators, recorded while validating and cleared at the start of every token:
    // exactly one space came before the token;
    bool IsSingleSpaceBefore() const noexcept { return m_bSingleSpace; }
    // exactly one end of line (CR, LF or CR LF) came before the token;
    bool IsSingleEOLBefore() const noexcept { return m_bSingleEOL; }
    // the white space before the token ended with CR or LF;
    bool IsEOLBefore() const noexcept { return m_bEndedWithEOL; }
    // after the keyword stream, ScanToStartOfStream met CR LF or LF.
    bool IsStreamEOLValid() const noexcept { return m_bStreamEOL; }

    RUV::CBufferedInputStream* GetStream() const noexcept { return m_pStream.get(); }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }
    // 0x80410103 after a failed seek, 0 after a successful one.
    TPDFErrorCode GetLastError() const noexcept { return m_nLastError; }

    // Keeps the current token and the position after it.
    void Save(CScannerState& state) const;
    // Puts a saved token back and seeks the stream to the position after it; the state
    // is left empty. False when the state is empty or the seek fails.
    bool Restore(CScannerState& state);

    // Seek the stream to its start or to its end; false (and 0x80410103) on failure.
    bool SetBegin();
    bool SetEnd();

    // Right after the keyword stream: skips its end of line and returns the position
    // where the stream data begins.
    int64_t ScanToStartOfStream();
    // Searches for the keyword endstream from the current position; returns its position
    // and leaves the stream there (at the end of the input: the end, less a partial
    // match). -1 when the stream cannot be set there.
    int64_t ScanToEndOfStream();
    // Right after the operator ID: skips one space, CR or LF and returns the position
    // where the image data begins.
    int64_t ScanToStartOfImage();
    // Skips bytes that are no white space and returns the position of the next white
    // space (or of the end of the input).
    int64_t ScanToEndOfImage();
    // Search forwards or backwards for the bytes of szText; return the position of the
    // match and leave the stream there, or -1.
    int64_t ForwardScanTo(char const* szText);
    int64_t ReverseScanTo(char const* szText);
    // Reads one line (at most nSize - 1 bytes are kept, zero-terminated) and the run of
    // CR and LF bytes after it. False when the input is already exhausted.
    bool ScanLine(char* szBuffer, int nSize);

protected:
    void ReportError(TPDFErrorCode code);
    bool SetPosition(int64_t nPosition);

private:
    // GetToken for every case, byte by byte where it must.
    [[gnu::noinline]] bool GetTokenGeneral();
    // The direct path of a name whose slash is at p, after the separator byte (-1: none).
    [[gnu::noinline]] bool GetShortName(unsigned char const* p, int nSeparator);
    void SetDirectSeparator(int nSeparator) noexcept;
    // The rest of a malformed number; true.
    [[gnu::noinline]] bool SkipRegularInToken();
    void SkipWhiteSpace();
    void SkipComment();
    void ScanLiteralString();
    void ScanHexString();
    // The token of a string whose text is complete.
    void FinishString();
    void ScanName();
    void ScanNumber(int c);
    [[gnu::noinline]] void ScanLongNumber(int c, bool bNegative);
    void ScanWord(int c);
    void SkipRegular();

    // Text collection: BeginText, then AppendText per byte, then EndText.
    void BeginText() noexcept;
    void AppendText(unsigned char b);
    void AppendText(unsigned char const* p, uint64_t nCount);
    void ReserveText(uint64_t nNeeded);
    void EndText() noexcept;

    TToken m_token = eTokenInvalid;
    int64_t m_nTokenPosition = 0;
    int64_t m_nIntValue = 0;
    double m_dRealValue = 0.0;
    int32_t m_nTextLength = 0;
    RUV::CBuffer<char, false, 256> m_text;
    bool m_bRecordPosition = false;
    bool m_bSingleSpace = false;
    bool m_bSingleEOL = false;
    bool m_bEndedWithEOL = false;
    bool m_bStreamEOL = false;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pStream;
    TPDFErrorCode m_nLastError = 0;
    bool m_bValidate = false;
    uint64_t m_nMaxStringLength = kNoLimit;
    uint64_t m_nMaxNameLength = 255;
    // Bytes of the current text so far (may pass kMaxTextLength; only that many are kept).
    uint64_t m_nTextCount = 0;
};

} // namespace PDF
