// Text encodings of byte streams: naming an encoding with its byte order, guessing it
// from a byte-order mark or the content, and assembling reader chains (ruvfiltercharset.h
// and ruvfilterbyteorder.h) that decode bytes into characters, encode characters into
// bytes, or transcode bytes from one encoding into another.
#pragma once

#include <duzuru/filters/ruvfilterbyteorder.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// Widths of UTF-8 sequences by lead byte: 1 for 0x00-0x7F, 2 for 0xC2-0xDF, 3 for
// 0xE0-0xEF, 4 for 0xF0-0xF4, 0 (no valid sequence) for the others.
extern unsigned char const Utf8CharWidth[256];

// An encoding and its byte order; as a 16-bit value the encoding is the low byte and
// the byte order the high byte (0x0103 UTF-16 little-endian, 0x0002 UTF-8).
class CByteEncoding {
public:
    enum TEncoding : unsigned char {
        eUnknown = 0,
        eUTF8 = 2,
        eUTF16 = 3,
        eUTF32 = 4,
    };

    constexpr CByteEncoding() noexcept = default;
    constexpr CByteEncoding(uint16_t nValue) noexcept
        : m_nEncoding(static_cast<unsigned char>(nValue & 0xFF)), m_nByteOrder(static_cast<unsigned char>(nValue >> 8))
    {
    }
    constexpr CByteEncoding(unsigned char nEncoding, unsigned char nByteOrder) noexcept
        : m_nEncoding(nEncoding), m_nByteOrder(nByteOrder)
    {
    }

    constexpr unsigned char GetEncoding() const noexcept { return m_nEncoding; }
    // 0 not given, 1 little-endian, 2 big-endian.
    constexpr unsigned char GetByteOrder() const noexcept { return m_nByteOrder; }
    constexpr uint16_t GetValue() const noexcept { return static_cast<uint16_t>(m_nEncoding | m_nByteOrder << 8); }
    constexpr bool IsKnown() const noexcept { return m_nEncoding != eUnknown; }
    constexpr bool operator==(CByteEncoding const& other) const noexcept { return GetValue() == other.GetValue(); }

    // "UTF-8", "UTF-16 (LE)", "UTF-32 (BE)", "UTF-16", ...; "unkown" for any other
    // encoding, with the byte order in the same way.
    operator char const*() const noexcept;

private:
    unsigned char m_nEncoding = 0;
    unsigned char m_nByteOrder = 0;
};

// Guesses the encoding of up to nMaxBytes bytes from the start of the stream: a
// byte-order mark, else the pattern of zero bytes (UTF-16, UTF-32), else well-formed
// UTF-8 with at least one multi-byte sequence. Unknown (0) when nothing is recognised
// and for a missing or invalid stream. The stream is left where the reading ended.
CByteEncoding DetectStreamEncoding(IBasicStream<unsigned char>* pStream, uint64_t nMaxBytes);

// A character stream over the bytes in the given encoding; an unknown encoding is
// detected from 1024 bytes (the stream is reset afterwards), and the fallback used when
// nothing is recognised. Null for a missing or invalid stream and an encoding that has
// no reader.
CObjectPtr<IBasicStream<wchar_t>> DecodeStream(IBasicStream<unsigned char>* pStream, CByteEncoding encoding,
                                               CByteEncoding fallback, IErrorContext* pErrorContext);
// A byte stream of the characters in the given encoding; UTF-16 and UTF-32 need a byte
// order. Null otherwise.
CObjectPtr<IBasicStream<unsigned char>> EncodeStream(IBasicStream<wchar_t>* pStream, CByteEncoding encoding,
                                                     IErrorContext* pErrorContext);
// The bytes in the target encoding. The source encoding is detected when unknown (then
// the fallback, else null); the stream is reset, and returned itself when source and
// target are the same.
CObjectPtr<IBasicStream<unsigned char>> TranscodeStream(IBasicStream<unsigned char>* pStream, CByteEncoding target,
                                                        CByteEncoding source, CByteEncoding fallback,
                                                        IErrorContext* pErrorContext);

} // namespace RUV
