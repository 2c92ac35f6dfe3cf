/*
 * Finds out the Unicode encoding of a byte stream and chains readers that convert between bytes
 * and wide characters. Detection looks for a byte order mark first; without one, it samples the
 * stream and judges by where zero bytes fall and by whether the rest decodes as UTF-8. Transcoding
 * is detection, decoding to wchar_t and encoding, each reader drawing on the one before. Detection
 * consumes input, so the callers here rewind the stream before converting. An empty pointer is the
 * answer when no conversion can be set up.
 */
#include <duzuru/filters/ruvcharset.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/filters/ruvfiltercharset.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

// The bytes a scan looks at ahead of the sequence it decodes: the longest sequence and
// the three bytes at the end of the sample that are never decoded on their own.
constexpr size_t kLookAhead = 4 + 3;

// Zero bytes by position modulo 4, and the UTF-8 check of the bytes that are not zero,
// fed piece by piece.
class CEncodingSample {
public:
    void Add(unsigned char const* p, uint64_t n)
    {
        // m_nTotal runs on across calls, so positions modulo 4 stay right however the sample is
        // cut into pieces. Zero bytes are only counted and do not reach the UTF-8 check.
        for (uint64_t k = 0; k < n; ++k, ++m_nTotal) {
            if (p[k] == 0) {
                ++m_zeros[m_nTotal & 3];
                continue;
            }
            if (m_bMalformed)
                continue;
            // There is room for this byte on each round: a full stage is scanned at once, and that
            // leaves at most six bytes unless the input is malformed, after which nothing more is
            // staged.
            m_stage[m_nStaged++] = p[k];
            if (m_nStaged == sizeof m_stage)
                Scan(false);
        }
    }

    CByteEncoding Decide()
    {
        // Latin text leaves the high bytes of its units zero. In 64 bytes of it as little-endian
        // UTF-16, positions 1 and 3 hold 16 zeros each: 0 is below n8 = 8 and 32 is above n4 = 16.
        // The strict comparisons also rule out short samples: below 16 bytes n16 is zero and
        // UTF-32 cannot match, and below 8 bytes UTF-16 cannot either.
        uint64_t const n = m_nTotal;
        uint64_t const n4 = n / 4;
        uint64_t const n8 = n / 8;
        uint64_t const n16 = n / 16;
        uint64_t const* z = m_zeros;
        if (z[0] < n16 && z[2] > n8 && z[3] > n8)
            return CByteEncoding(CByteEncoding::eUTF32, eByteOrderLittleEndian);
        if (z[0] > n8 && z[1] > n8 && z[3] < n16)
            return CByteEncoding(CByteEncoding::eUTF32, eByteOrderBigEndian);
        if (z[0] + z[2] < n8 && z[1] + z[3] > n4)
            return CByteEncoding(CByteEncoding::eUTF16, eByteOrderLittleEndian);
        if (z[0] + z[2] > n4 && z[1] + z[3] < n8)
            return CByteEncoding(CByteEncoding::eUTF16, eByteOrderBigEndian);
        if (!m_bMalformed)
            Scan(true);
        // Plain ASCII is well-formed too but proves nothing, so at least one multi-byte sequence
        // is required. Otherwise the encoding stays unknown and the caller's fallback can apply.
        if (!m_bMalformed && m_bMultiByte)
            return CByteEncoding(CByteEncoding::eUTF8, 0);
        return CByteEncoding();
    }

private:
    // Decodes the sequences that begin more than three bytes before the end of what is
    // staged; with bFinal, the end of the staged bytes is the end of the sample.
    void Scan(bool bFinal)
    {
        size_t i = 0;
        for (;;) {
            // The end of the sample may cut a sequence in two, which must not count as malformed.
            // With ten bytes staged in the final scan, sequences starting at 0 to 6 are decoded
            // and the last three bytes start none. A sample of three bytes or fewer is thus not
            // decoded at all.
            if (bFinal ? i + 3 >= m_nStaged : i + kLookAhead > m_nStaged)
                break;
            auto const* pBegin = reinterpret_cast<char const*>(m_stage + i);
            unsigned int cp;
            // The loop condition guarantees at least four bytes from pBegin, enough for the
            // longest sequence.
            auto const* pNext = UTF8_to_UTF32_char(&cp, pBegin, reinterpret_cast<char const*>(m_stage + m_nStaged));
            if (cp == RUV_UTF_INVALID) {
                m_bMalformed = true;
                return;
            }
            // A step of more than one byte means a character outside ASCII, the evidence Decide
            // asks for.
            if (pNext - pBegin > 1)
                m_bMultiByte = true;
            i += static_cast<size_t>(pNext - pBegin);
        }
        if (!bFinal) {
            // Moves the undecoded tail to the front, so that a sequence split between two fillings
            // of the stage is completed by the next bytes.
            std::memmove(m_stage, m_stage + i, m_nStaged - i);
            m_nStaged -= i;
        }
    }

    uint64_t m_nTotal = 0;
    uint64_t m_zeros[4] = {};
    // Left uninitialised; only the first m_nStaged bytes hold data.
    unsigned char m_stage[1024];
    size_t m_nStaged = 0;
    bool m_bMalformed = false;
    bool m_bMultiByte = false;
};

// Reads what the stream still delivers into the sample, up to nMaxBytes in all.
void ReadSample(IBasicStream<unsigned char>* pStream, CEncodingSample& sample, uint64_t nDone, uint64_t nMaxBytes)
{
    // The lower bound keeps the loop going forward if the stream prefers a size of zero, and the
    // upper bound limits the buffer.
    uint64_t const nChunk = std::clamp<uint64_t>(pStream->GetPreferredBufferSize(), 1, 65536);
    CBuffer<unsigned char, false, 8> buffer;
    buffer.resize(nChunk);
    while (nDone < nMaxBytes) {
        uint64_t const nWant = std::min(nChunk, nMaxBytes - nDone);
        int64_t const nGot = pStream->ReadAll2(buffer.data(), nWant);
        // Stops at the end of the data or on a negative result, which the casts below would turn
        // into a huge count. What was sampled so far still decides.
        if (nGot <= 0)
            break;
        sample.Add(buffer.data(), static_cast<uint64_t>(nGot));
        nDone += static_cast<uint64_t>(nGot);
        // A read shorter than requested is taken as the end of the stream, which saves another
        // call.
        if (static_cast<uint64_t>(nGot) < nWant)
            break;
    }
}

bool IsUsable(IBasicStream<unsigned char> const* pStream)
{
    return IsValidObject(pStream);
}

} // namespace

unsigned char const Utf8CharWidth[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 00
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // C0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // D0
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // E0
    4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // F0
};

CByteEncoding::operator char const*() const noexcept
{
    static char const* const kNames[3][3] = {
        {"UTF-8", "UTF-8", "UTF-8"},
        {"UTF-16", "UTF-16 (LE)", "UTF-16 (BE)"},
        {"UTF-32", "UTF-32 (LE)", "UTF-32 (BE)"},
    };
    static char const* const kUnknown[3] = {"unkown", "unkown (LE)", "unkown (BE)"};
    // Any byte order other than 1 or 2 selects the first column, the name without an order. For
    // UTF-16, order 2 gives "UTF-16 (BE)". The strings are static, so the caller must not free
    // them.
    unsigned const nOrder = m_nByteOrder == 1 || m_nByteOrder == 2 ? m_nByteOrder : 0;
    if (m_nEncoding >= eUTF8 && m_nEncoding <= eUTF32)
        return kNames[m_nEncoding - eUTF8][nOrder];
    return kUnknown[nOrder];
}

CByteEncoding DetectStreamEncoding(IBasicStream<unsigned char>* pStream, uint64_t nMaxBytes)
{
    if (!IsUsable(pStream))
        return CByteEncoding();
    // Starts from the beginning whatever the current position, and leaves the stream advanced by
    // what was read.
    pStream->Reset();
    unsigned char head[4];
    uint64_t const nHead = pStream->ReadAll(head, std::min<uint64_t>(4, nMaxBytes));
    // Must come before the UTF-16 test, because this mark begins with the same two bytes FF FE; in
    // the other order, little-endian UTF-32 would be taken for UTF-16.
    if (nHead == 4 && head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0)
        return CByteEncoding(CByteEncoding::eUTF32, eByteOrderLittleEndian);
    if (nHead >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        return CByteEncoding(CByteEncoding::eUTF16, eByteOrderLittleEndian);
    if (nHead >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        return CByteEncoding(CByteEncoding::eUTF16, eByteOrderBigEndian);
    if (nHead >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return CByteEncoding(CByteEncoding::eUTF8, 0);
    if (nHead == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF)
        return CByteEncoding(CByteEncoding::eUTF32, eByteOrderBigEndian);

    CEncodingSample sample;
    // The four bytes are already consumed, so they are put into the sample by hand and counted
    // towards nMaxBytes. With fewer than four, either the stream or the limit is exhausted and no
    // more is read.
    sample.Add(head, nHead);
    if (nHead == 4)
        ReadSample(pStream, sample, nHead, nMaxBytes);
    return sample.Decide();
}

CObjectPtr<IBasicStream<wchar_t>> DecodeStream(IBasicStream<unsigned char>* pStream, CByteEncoding encoding,
                                               CByteEncoding fallback, IErrorContext* pErrorContext)
{
    if (!IsUsable(pStream))
        return {};
    // An encoding named by the caller is used without rewinding here, so decoding begins at the
    // stream's current position. If detection fails and the fallback is unknown as well, the
    // switch ends in its default branch with an empty pointer.
    if (!encoding.IsKnown()) {
        encoding = DetectStreamEncoding(pStream, 1024);
        if (!encoding.IsKnown())
            encoding = fallback;
        // Detection read the first bytes; decoding starts from the beginning.
        pStream->Reset();
    }
    auto const order = static_cast<TByteOrder>(encoding.GetByteOrder());
    switch (encoding.GetEncoding()) {
    case CByteEncoding::eUTF8:
        return CObjectPtr<IBasicStream<wchar_t>>(new CUtf8DecodeReader(pStream, pErrorContext));
    case CByteEncoding::eUTF16: {
        // UTF-16 takes two steps: bytes are first joined into 16-bit units in the given order, and
        // then units, including surrogate pairs, into characters.
        CObjectPtr<CByteOrderDecodeReader<unsigned short>> pUnits =
            CByteOrderDecodeReader<unsigned short>::Create(order, pStream, pErrorContext);
        return CObjectPtr<IBasicStream<wchar_t>>(new CUtf16DecodeReader(pUnits.get(), pErrorContext));
    }
    case CByteEncoding::eUTF32: {
        // One step is enough here, since a unit already is a character. This relies on a wchar_t
        // of four bytes.
        CObjectPtr<CByteOrderDecodeReader<wchar_t>> pChars =
            CByteOrderDecodeReader<wchar_t>::Create(order, pStream, pErrorContext);
        return CObjectPtr<IBasicStream<wchar_t>>(pChars.get());
    }
    default:
        return {};
    }
}

CObjectPtr<IBasicStream<unsigned char>> EncodeStream(IBasicStream<wchar_t>* pStream, CByteEncoding encoding,
                                                     IErrorContext* pErrorContext)
{
    if (!IsValidObject(pStream))
        return {};
    auto const order = static_cast<TByteOrder>(encoding.GetByteOrder());
    switch (encoding.GetEncoding()) {
    case CByteEncoding::eUTF8:
        return CObjectPtr<IBasicStream<unsigned char>>(new CUtf8EncodeReader(pStream, pErrorContext));
    case CByteEncoding::eUTF16: {
        // Output has to be written in a definite order, so a UTF-16 target without one is refused
        // before any reader is created.
        if (order != eByteOrderLittleEndian && order != eByteOrderBigEndian)
            return {};
        // The reverse of decoding: characters become 16-bit units first, and the units then become
        // bytes in the chosen order.
        CObjectPtr<IBasicStream<unsigned short>> pUnits(new CUtf16EncodeReader(pStream, pErrorContext));
        CObjectPtr<CByteOrderEncodeReader<unsigned short>> pBytes =
            CByteOrderEncodeReader<unsigned short>::Create(order, pUnits.get(), pErrorContext);
        return CObjectPtr<IBasicStream<unsigned char>>(pBytes.get());
    }
    case CByteEncoding::eUTF32: {
        CObjectPtr<CByteOrderEncodeReader<wchar_t>> pBytes =
            CByteOrderEncodeReader<wchar_t>::Create(order, pStream, pErrorContext);
        return CObjectPtr<IBasicStream<unsigned char>>(pBytes.get());
    }
    default:
        return {};
    }
}

CObjectPtr<IBasicStream<unsigned char>> TranscodeStream(IBasicStream<unsigned char>* pStream, CByteEncoding target,
                                                        CByteEncoding source, CByteEncoding fallback,
                                                        IErrorContext* pErrorContext)
{
    if (!IsUsable(pStream) || !target.IsKnown())
        return {};
    if (!source.IsKnown()) {
        source = DetectStreamEncoding(pStream, 1024);
        if (!source.IsKnown())
            source = fallback;
        // Unlike DecodeStream, gives up right here when neither detection nor the fallback names a
        // source.
        if (!source.IsKnown())
            return {};
    }
    // Needed after detection, but done for a named source too, so transcoding covers the stream
    // from its start.
    pStream->Reset();
    // With nothing to convert, the caller gets the input stream itself, and its bytes are not
    // checked by any reader.
    if (source == target)
        return CObjectPtr<IBasicStream<unsigned char>>(pStream);
    // The source is known by now, so DecodeStream does not detect again and the empty fallback
    // goes unused.
    CObjectPtr<IBasicStream<wchar_t>> pChars = DecodeStream(pStream, source, CByteEncoding(), pErrorContext);
    return EncodeStream(pChars.get(), target, pErrorContext);
}

} // namespace RUV
