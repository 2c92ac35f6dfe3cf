// ASCII base-85 codec of PDF's ASCII85Decode filter: four bytes become five characters
// from "!" (0) to "u" (84), most significant first; "z" stands for four zero bytes and
// "~>" ends the data.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// Reports malformed text (area 0x8030) to its error context and goes on where the
// format allows: a digit that carries a group past 2^32 - 1 saturates the group, a "z"
// inside a group and characters above "u" are skipped. A lone final digit and a missing
// "~>" end the data; the partial group is then dropped.
class CASCII85DecodeFilter : public CBufferedDecodeFilter {
public:
    CASCII85DecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    ~CASCII85DecodeFilter() override;

protected:
    bool OnReset() override;
    // Skips to the character after "~" without decoding.
    bool OnSynchronize() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Finishes a group of m_nGroupCount digits at "~"; the missing digits count as "u".
    void FinishPartialGroup();
    void ReportGoingOn(uint32_t nCode);

    // The group being gathered, or the decoded group being delivered.
    uint32_t m_nValue = 0;
    // Bytes of m_nValue not yet delivered, taken from its most significant byte.
    int32_t m_nPending = 0;
    // Digits gathered in the current group (0 to 4).
    int32_t m_nGroupCount = 0;
    // Codes of the problems the decoder goes on after, each reported once per pass:
    // hostile data repeats them millions of times.
    uint32_t m_nReported = 0;
};

// Writes one line without breaks; a full group is written when the next byte arrives or
// when the encoder is released, which also writes the last partial group and "~>".
class CASCII85EncodeFilter : public CBufferedEncodeFilter {
public:
    explicit CASCII85EncodeFilter(IBasicStream<unsigned char>* pTarget);
    ~CASCII85EncodeFilter() override;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // The first nChars characters of the group; a group of zeros as "z" when bZ.
    bool WriteGroup(uint32_t nValue, int nChars, bool bZ);

    // The bytes of the current group, the first byte most significant.
    uint32_t m_nValue = 0;
    // Bytes in the current group (0 to 4).
    int32_t m_nGroupCount = 0;
};

} // namespace RUV
