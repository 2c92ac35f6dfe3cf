// The cipher of Type 1 font programs, which protects the Private section (eexec
// encryption, key 55665) and each glyph and subroutine program (charstring encryption,
// key 4330), and the two streams that apply it on the fly: a read filter that decrypts
// the encrypted section for the PostScript interpreter, and a buffered output stream that
// encrypts what is written to it.
//
// The cipher keeps a 16-bit state r that starts at the key; each byte is combined with
// r >> 8 and r then advances with the cipher byte: r = (c + r) * 52845 + 22719 mod 2^16.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstddef>
#include <cstdint>

namespace PFB {

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
constexpr uint16_t kCipherC1 = 52845;
constexpr uint16_t kCipherC2 = 22719;
// The plain byte that the lead bytes of a section or program encrypt.
constexpr unsigned char kLeadByte = 0x80;

inline uint16_t AdvanceCipher(uint16_t r, unsigned char c) noexcept
{
    return static_cast<uint16_t>((static_cast<uint32_t>(c) + r) * kCipherC1 + kCipherC2);
}

// Decrypts n bytes in place, carrying the state r.
inline void Decrypt(uint16_t& r, unsigned char* p, std::size_t n) noexcept
{
    uint16_t s = r;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const c = p[i];
        p[i] = static_cast<unsigned char>(c ^ (s >> 8));
        s = AdvanceCipher(s, c);
    }
    r = s;
}

// Encrypts n bytes in place, carrying the state r.
inline void Encrypt(uint16_t& r, unsigned char* p, std::size_t n) noexcept
{
    uint16_t s = r;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const c = static_cast<unsigned char>(p[i] ^ (s >> 8));
        p[i] = c;
        s = AdvanceCipher(s, c);
    }
    r = s;
}

// Decrypts its source; the first nSkip plain bytes (the lead bytes) are consumed on the
// first read and not counted: positions count the plain bytes after them.
class CPFBDecryptFilter : public RUV::CDecodeFilter {
public:
    CPFBDecryptFilter(RUV::IBasicStream<unsigned char>* pSource, uint16_t nKey, int32_t nSkip);
    ~CPFBDecryptFilter() override;

protected:
    // The source length less the lead bytes (never below 0); -1 when it is unknown.
    int64_t OnGetLength() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    uint16_t m_nKey;
    uint16_t m_nState;
    int32_t m_nSkip;
    bool m_bLeadConsumed = false;
};

// Encrypts what is written to it; the state carries across flushes. The nLead lead
// bytes (each the plain byte 0x80) are written first. Whatever is buffered is encrypted
// and written when the stream is flushed or destroyed.
class CPFBEncryptFilter : public RUV::CBufferedOutputStream {
public:
    CPFBEncryptFilter(RUV::IBasicStream<unsigned char>* pTarget, uint16_t nKey, int32_t nLead);
    ~CPFBEncryptFilter() override;

protected:
    bool OnFlush() override;

private:
    uint16_t m_nState;
    // Buffered bytes already encrypted by a flush that could not write them.
    uint64_t m_nEncrypted = 0;
};

} // namespace PFB
