/*
 * Converts text between UTF-8 or UTF-16 code units and wchar_t while it is being read, pulling
 * from a wrapped source stream. Units travel from the source through FillPending into a shared
 * pending buffer; each OnRead converts from its front and then calls ConsumePending to drop what
 * it used. Whatever does not fit the caller's buffer, or is not yet a whole sequence, stays
 * pending for the next read. A read that returns 0 for a non-empty buffer is how the end shows, so
 * the loops avoid it while input can still produce output. Streams run forward only, apart from a
 * reset to the start.
 */
#include <duzuru/filters/ruvfiltercharset.h>

#include <duzuru/filters/ruvcharset.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

constexpr uint32_t kInvalidUtf8 = 0x80300041;
constexpr uint32_t kInvalidUtf16 = 0x80300042;
constexpr wchar_t kReplacement = 0xFFFD;

// A source that prefers huge blocks is still read in blocks a reader can hold; one
// that prefers tiny ones in blocks that hold a whole sequence.
constexpr uint64_t kMinBlock = 16;
constexpr uint64_t kMaxBlock = 65536;

// Range of the first half of a surrogate pair; such a unit cannot be decoded until the unit after
// it is known.
bool IsHighSurrogate(unsigned c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

// --- CCharsetReader --------------------------------------------------------------------

template <class T, class S>
CCharsetReader<T, S>::~CCharsetReader() = default;

// The number of units produced depends on the content of the source, so no length is known in
// advance.
template <class T, class S>
int64_t CCharsetReader<T, S>::OnGetLength() const
{
    return -1;
}

template <class T, class S>
bool CCharsetReader<T, S>::OnIsSeekable() const
{
    return false;
}

template <class T, class S>
bool CCharsetReader<T, S>::OnSkip(uint64_t)
{
    return false;
}

template <class T, class S>
int64_t CCharsetReader<T, S>::OnTell() const
{
    return -1;
}

template <class T, class S>
bool CCharsetReader<T, S>::OnSeek(int64_t)
{
    return false;
}

// Half the source's preferred size but at least 1, so a source preferring 1 does not yield 0; 0 is
// left for a reader with no source.
template <class T, class S>
uint64_t CCharsetReader<T, S>::OnGetPreferredBufferSize() const
{
    IBasicStream<S>* pSource = this->m_pSource.get();
    if (!pSource)
        return 0;
    return std::max<uint64_t>(pSource->GetPreferredBufferSize() / 2, 1);
}

template <class T, class S>
uint64_t CCharsetReader<T, S>::OnWrite(T const*, uint64_t)
{
    return 0;
}

// Appends one block behind the units already pending and returns 0 when there is no source or
// nothing was read. A preferred size of 4 becomes a block of 16, one of 1000000 a block of 65536.
// The vector only grows: m_nPending, not its size, tells how many units are valid.
template <class T, class S>
uint64_t CCharsetReader<T, S>::FillPending()
{
    IBasicStream<S>* pSource = this->m_pSource.get();
    if (!pSource)
        return 0;
    uint64_t const nBlock = std::clamp<uint64_t>(pSource->GetPreferredBufferSize(), kMinBlock, kMaxBlock);
    if (m_pending.size() < m_nPending + nBlock)
        m_pending.resize(m_nPending + nBlock);
    uint64_t const nRead = pSource->Read(m_pending.data() + m_nPending, nBlock);
    // The count is capped at the block so that m_nPending cannot run past the storage.
    m_nPending += std::min(nRead, nBlock);
    return nRead;
}

template <class T, class S>
void CCharsetReader<T, S>::ConsumePending(uint64_t nCount) noexcept
{
    nCount = std::min(nCount, m_nPending);
    if (nCount == 0)
        return;
    m_nPending -= nCount;
    // Source and target may overlap, hence memmove. With 5 units pending and 3 consumed, the last
    // 2 move to the front.
    if (m_nPending)
        std::memmove(m_pending.data(), m_pending.data() + nCount, m_nPending * sizeof(S));
}

template <class T, class S>
void CCharsetReader<T, S>::Report(uint32_t nCode)
{
    IErrorContext::ReportError(m_pErrorContext, new CError(nCode));
}

template <class S>
CCharsetDecodeReader<S>::~CCharsetDecodeReader() = default;

template <class S>
bool CCharsetDecodeReader<S>::OnReset()
{
    IBasicStream<S>* pSource = this->m_pSource.get();
    if (!pSource || !pSource->Reset())
        return false;
    // Units left from the old position must go, or they would come out ahead of the text read from
    // the start. If the source cannot be reset they are kept.
    this->m_nPending = 0;
    return true;
}

template <class T>
CCharsetEncodeReader<T>::~CCharsetEncodeReader() = default;

template <class T>
bool CCharsetEncodeReader<T>::OnReset()
{
    IBasicStream<wchar_t>* pSource = this->m_pSource.get();
    if (!pSource || !pSource->Reset())
        return false;
    this->m_nPending = 0;
    return true;
}

// The template members are defined in this source file, so a new pairing of unit types needs its
// own instantiation here to link.
template class CCharsetReader<wchar_t, unsigned char>;
template class CCharsetReader<wchar_t, unsigned short>;
template class CCharsetReader<unsigned char, wchar_t>;
template class CCharsetReader<unsigned short, wchar_t>;
template class CCharsetDecodeReader<unsigned char>;
template class CCharsetDecodeReader<unsigned short>;
template class CCharsetEncodeReader<unsigned char>;
template class CCharsetEncodeReader<unsigned short>;

// --- Decoders --------------------------------------------------------------------------

CUtf8DecodeReader::~CUtf8DecodeReader() = default;

uint64_t CUtf8DecodeReader::OnRead(wchar_t* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    auto const width = [](unsigned char b) -> uint64_t {
        unsigned char const w = Utf8CharWidth[b];
        // A width of 0 counts as 1, so that a byte that starts no sequence still reaches the
        // decoder and is stepped over.
        return w ? w : 1;
    };
    bool bSourceEnded = false;
    // Reads until the first sequence is whole, however small the source's blocks. Without this, a
    // lone E2 of a three-byte sequence would give no output and look like the end.
    while (m_nPending == 0 || m_nPending < width(Pending()[0])) {
        if (FillPending() == 0) {
            if (m_nPending == 0)
                return 0;
            bSourceEnded = true;
            break;
        }
    }
    unsigned char const* p = Pending();
    uint64_t i = 0;
    uint64_t nOut = 0;
    while (nOut < nCount && i < m_nPending) {
        uint64_t w = width(p[i]);
        // With 41 E2 82 pending, 41 is decoded, then 1 + 3 exceeds 3 and E2 82 waits for more
        // input.
        if (i + w > m_nPending) {
            if (!bSourceEnded)
                break; // completed by the next read
            // Tells a cut sequence from a malformed one. E2 82 holds only continuation bytes after
            // its lead and is dropped without a replacement character; in E2 41 the 41 is no
            // continuation byte, so the decoder gets both bytes.
            bool bPrefix = true;
            for (uint64_t k = i + 1; k < m_nPending && bPrefix; ++k)
                bPrefix = (p[k] & 0xC0) == 0x80;
            if (bPrefix) {
                // The source ended inside a sequence: reported once, then the end.
                Report(kInvalidUtf8);
                i = m_nPending;
                break;
            }
            w = m_nPending - i; // malformed before the end: decoded as such below
        }
        // Bounded by the width of the lead byte, so that the result does not depend on
        // how the source happened to cut its blocks.
        auto const* pBegin = reinterpret_cast<char const*>(p + i);
        unsigned int cp;
        auto const* pNext = UTF8_to_UTF32_char(&cp, pBegin, pBegin + w);
        if (cp == RUV_UTF_INVALID || cp > 0x10FFFF) {
            Report(kInvalidUtf8);
            pBuffer[nOut++] = kReplacement;
        } else {
            pBuffer[nOut++] = static_cast<wchar_t>(cp);
        }
        // Advances by what the decoder consumed, not by w, so bytes it left after an error are
        // decoded in their own right.
        i += static_cast<uint64_t>(pNext - pBegin);
    }
    ConsumePending(i);
    return nOut;
}

CUtf16DecodeReader::~CUtf16DecodeReader() = default;

uint64_t CUtf16DecodeReader::OnRead(wchar_t* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    // A single pending high surrogate is not enough to decode, so more is read. If the source ends
    // there, it is reported and discarded, and the read returns 0.
    while (m_nPending == 0 || (m_nPending == 1 && IsHighSurrogate(Pending()[0]))) {
        if (FillPending() == 0) {
            if (m_nPending == 0)
                return 0;
            Report(kInvalidUtf16);
            m_nPending = 0;
            return 0;
        }
    }
    unsigned short const* p = Pending();
    uint64_t i = 0;
    uint64_t nOut = 0;
    while (nOut < nCount && i < m_nPending) {
        if (IsHighSurrogate(p[i]) && i + 1 == m_nPending)
            break; // its partner may come with the next read
        unsigned int cp;
        unsigned short const* pNext = UTF16_to_UTF32_char(&cp, p + i, p + m_nPending);
        if (cp == RUV_UTF_INVALID) {
            Report(kInvalidUtf16);
            pBuffer[nOut++] = kReplacement;
        } else {
            pBuffer[nOut++] = static_cast<wchar_t>(cp);
        }
        i += static_cast<uint64_t>(pNext - (p + i));
    }
    ConsumePending(i);
    return nOut;
}

// --- Encoders --------------------------------------------------------------------------

CUtf8EncodeReader::~CUtf8EncodeReader() = default;

uint64_t CUtf8EncodeReader::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    uint64_t nOut = 0;
    for (;;) {
        // The loop only comes round again with nOut still 0, so this return signals the end.
        if (m_nPending == 0 && FillPending() == 0)
            return nOut;
        wchar_t const* p = Pending();
        uint64_t i = 0;
        for (; i < m_nPending; ++i) {
            unsigned int const cp = static_cast<unsigned int>(p[i]);
            char probe[4];
            // A trial encoding into probe gives the length first, so a character is written whole
            // or not at all. U+20AC takes 3 bytes; with 2 left in the buffer it stays pending.
            auto const nUnits = static_cast<uint64_t>(UTF32_to_UTF8_char(probe, nullptr, cp) - probe);
            if (nUnits > nCount - nOut)
                break;
            // A character with no encoding yields 0 units: it is consumed without output.
            if (nUnits) {
                char* pOut = reinterpret_cast<char*>(pBuffer + nOut);
                UTF32_to_UTF8_char(pOut, pOut + nUnits, cp);
                nOut += nUnits;
            }
        }
        ConsumePending(i);
        // Characters without an encoding were all that was pending: read on rather
        // than end early.
        if (nOut > 0 || m_nPending > 0)
            return nOut;
    }
}

CUtf16EncodeReader::~CUtf16EncodeReader() = default;

uint64_t CUtf16EncodeReader::OnRead(unsigned short* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    uint64_t nOut = 0;
    for (;;) {
        if (m_nPending == 0 && FillPending() == 0)
            return nOut;
        wchar_t const* p = Pending();
        uint64_t i = 0;
        for (; i < m_nPending; ++i) {
            unsigned int const cp = static_cast<unsigned int>(p[i]);
            unsigned short probe[2];
            auto const nUnits = static_cast<uint64_t>(UTF32_to_UTF16_char(probe, nullptr, cp) - probe);
            // Keeps a surrogate pair together: U+1F600 needs 2 units and waits when only 1 is
            // free. nOut never exceeds nCount, so the subtraction cannot wrap.
            if (nUnits > nCount - nOut)
                break;
            if (nUnits)
                nOut += static_cast<uint64_t>(UTF32_to_UTF16_char(pBuffer + nOut, pBuffer + nOut + nUnits, cp) -
                                              (pBuffer + nOut));
        }
        ConsumePending(i);
        if (nOut > 0 || m_nPending > 0)
            return nOut;
    }
}

} // namespace RUV
