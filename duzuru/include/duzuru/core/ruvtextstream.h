// Text over byte streams: the output stream writes UTF-16 or 8-bit text in a chosen
// encoding and line-ending convention, with a printf-style formatter of its own; the
// input stream reads UTF-16 code units, lines or the whole text, recognises byte-order
// marks and on request guesses the encoding.
//
// Neither keeps a position in text units: Tell is 0 for both, the length 0 for the
// output stream and -1 for the input stream. Their byte interfaces are raw: bytes
// written to the output stream bypass encoding and line endings, and the input stream
// delivers no bytes.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvfilter.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace RUV {

template <class T>
class CBasicString;

// The settings shared by the text streams.
class CTextStream {
public:
    enum TEncoding : int32_t {
        // Input only: a byte-order mark, else a guess from the first bytes. Written as
        // UTF-16.
        eEncodingDetect = 0,
        // 8-bit text in the process locale's multibyte encoding.
        eEncodingLocale = 1,
        eEncodingUTF8 = 2,
        // Written little-endian; read in the byte order of the big-endian flag.
        eEncodingUTF16 = 3,
        // Not supported by either stream.
        eEncodingUTF32 = 4,
        // As eEncodingLocale; writers of escaped formats leave non-ASCII text as it is.
        eEncodingLocaleRaw = 5,
    };

    // What the output stream writes for a line feed; any other value writes nothing.
    enum TLineEnding : int32_t {
        eLineEndingNone = 0,
        eLineEndingCRLF = 1,
        eLineEndingLF = 2,
        eLineEndingCR = 3,
    };
};

// Encodes text into its target through a buffered output stream. The bytes reach the
// target when the buffer fills, on Flush, and when the stream is released. A surrogate
// waits for its partner; one still waiting at release is not written.
class CTextOutputStream : public CBufferedEncodeFilter, public CTextStream {
public:
    // An unsupported encoding is logged and UTF-16 is used. The byte-order mark
    // (UTF-8 and UTF-16 only) is written only when the target stands at position 0.
    CTextOutputStream(IBasicStream<unsigned char>* pTarget, TEncoding encoding, bool bWriteByteOrderMark,
                      TLineEnding lineEnding);
    ~CTextOutputStream() override;

    TEncoding GetEncoding() const noexcept { return m_encoding; }
    TLineEnding GetLineEnding() const noexcept { return m_lineEnding; }

    // Formats the text (see OnPrintV). False only for a missing stream or format; write
    // failures are not reported.
    bool Print(char const* szFormat, ...);
    bool Print(unsigned short const* szFormat, ...);
    // Literal characters, digits and 8-bit texts go through OnWriteChar, UTF-16 units and
    // texts through OnPutWChar, so line feeds become the line ending. Conversions:
    // %d %i (int, 64-bit with l), %u, %x %X %p (upper-case hex of the low 32 bits),
    // %e %E %f %g %G (ruv_ftoa with width and precision), %c %C %s %S (8-bit and UTF-16
    // characters and texts, swapped in the UTF-16 form; null texts write nothing), %%.
    // The "0" flag zero-pads integers to the width; other flags are read and ignored.
    bool OnPrintV(char const* szFormat, va_list args);
    bool OnPrintV(unsigned short const* szFormat, va_list args);

    // An 8-bit character; a line feed becomes the line ending.
    bool OnWriteChar(int c);
    bool WriteChar(int c) { return IsObjectAddress(this) && OnWriteChar(c); }
    // A UTF-16 unit; a line feed becomes the line ending.
    bool OnPutWChar(unsigned short c);
    bool PutWChar(unsigned short c) { return IsObjectAddress(this) && OnPutWChar(c); }
    // The encoded bytes of one 8-bit character or UTF-16 unit, without line-ending
    // translation. False when the conversion yields nothing or a byte cannot be written.
    bool EncodeChar(int c);
    bool EncodeWChar(unsigned short c);

    // Pushes the buffered bytes into the target.
    bool Flush();

    // Characters the locale encodings could not hold and that were written as their
    // compatibility form or '?' (ruv_w2a_subst).
    size_t GetSubstitutedCount() const { return m_nSubstituted; }

protected:
    // The bytes as they are, without encoding or line-ending translation.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    bool WriteBytes(char const* p, uint64_t n);
    bool WriteLineEnding(bool bWide);

    TEncoding m_encoding;
    TLineEnding m_lineEnding;
    unsigned short m_nPendingSurrogate = 0;
    size_t m_nSubstituted = 0;
};

// Decodes text from its source through a buffered input stream. After construction and
// after every reset it stands after the byte-order mark (or at the start). At the end of
// the text every read gives -1 and every line is empty.
class CTextInputStream : public CBufferedDecodeFilter, public CTextStream {
public:
    // The kinds of line end of the last line read.
    enum TLineEndKind : int32_t { eEndNone = 0, eEndCRLF = 1, eEndLF = 2, eEndCR = 3 };

    // nMaxLineLength 0 means no limit; nSampleSize is the bytes the encoding guess looks
    // at. A byte-order mark overrides the encoding given here.
    CTextInputStream(IBasicStream<unsigned char>* pSource, TEncoding encoding = eEncodingDetect,
                     bool bBigEndian = false, int32_t nMaxLineLength = 0, uint64_t nSampleSize = 8192);
    ~CTextInputStream() override;

    // The next UTF-16 code unit, -1 at the end of the text.
    int32_t OnReadChar();
    int32_t ReadChar() { return IsObjectAddress(this) ? OnReadChar() : -1; }
    // The next line without its line ending, in the stream's own buffer (valid until
    // the next read); an empty text at the end of the text.
    unsigned short const* OnReadLine();
    unsigned short const* ReadLine();
    // Appends every remaining unit, line endings untranslated.
    bool OnReadAllText(CBasicString<unsigned short>& text);
    bool ReadAllText(CBasicString<unsigned short>& text) { return IsObjectAddress(this) && OnReadAllText(text); }
    // Guesses the encoding from up to nSampleSize bytes from the start: UTF-16 in either
    // byte order by its zero bytes, UTF-8 when the sample holds multi-byte sequences
    // and nothing malformed, else the locale's encoding. Leaves the source after the
    // sample. True.
    bool DetectEncoding(uint64_t nSampleSize);

    TEncoding GetEncoding() const noexcept { return m_encoding; }
    bool IsBigEndian() const noexcept { return m_bBigEndian; }
    // How the last line read ended.
    TLineEndKind GetLineEndKind() const noexcept { return m_lineEndKind; }
    // The unit last returned (0 before the first read, -1 after the end of the text).
    int32_t GetLastChar() const noexcept { return m_nLastChar; }
    // Units of the last line read.
    uint64_t GetLineLength() const noexcept { return m_line.empty() ? 0 : m_line.size() - 1; }

protected:
    // Goes back to the start, honours a byte-order mark and detects the encoding when
    // none is chosen yet.
    bool OnReset() override;
    // The byte interface delivers nothing.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool Restart();
    int NextByte();
    int32_t DecodeUnit();
    int32_t DecodeLocale();
    void PushBack(unsigned short c) noexcept;

    int32_t m_nLastChar = 0;
    int32_t m_nPushbackTop = -1;
    unsigned short m_pushback[4] = {};
    CBuffer<unsigned short, false, 4> m_line;
    TEncoding m_encoding;
    int32_t m_nMaxLineLength;
    uint64_t m_nSampleSize;
    TLineEndKind m_lineEndKind = eEndNone;
    bool m_bBigEndian;
    // Bytes of a locale sequence that did not convert, served again one by one after
    // the first of them was delivered as a unit of its own value.
    unsigned char m_refeed[4] = {};
    uint8_t m_nRefeed = 0;
    uint8_t m_nRefeedNext = 0;
};

} // namespace RUV
