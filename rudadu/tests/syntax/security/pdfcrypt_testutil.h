// Helpers of the encryption tests: bytes and hex, a byte stream over a vector with a
// chosen preferred size, claimed length and refusal of writes, the filters run over
// whole byte vectors, and `openssl enc` as the peer for AES-CBC.
#pragma once

#include <rudadu/syntax/pdfcrypt.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cryptotest {

using TBytes = std::vector<unsigned char>;
template <class T>
using CObjectPtr = RUV::CObjectPtr<T>;

using vorlex_test::RandomBytes;
using vorlex_test::ReadAllBytes;

// Writes two lowercase digits per byte, high half first: 0x4F gives "4f" and a 16-byte key gives
// 32 characters. With n 0 the pointer is not read, so the data() of an empty vector will do.
inline std::string Hex(unsigned char const* p, size_t n)
{
    static char const digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string Hex(TBytes const& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

// Reads the digits in pairs, so "4f0a" gives 0x4F, 0x0A. A last single digit is dropped, and
// std::stoi throws on a pair that is not hexadecimal.
inline TBytes FromHex(std::string const& hex)
{
    TBytes bytes;
    // Adding 1 to i rather than subtracting 1 from size() keeps the test right for an empty
    // string, where the unsigned subtraction would wrap.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A byte stream over a vector.
class CByteStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    explicit CByteStream(TBytes data = {}, uint64_t nPreferred = 8192)
        : m_data(std::move(data)), m_nPreferred(nPreferred)
    {
    }
    using RUV::CObject::IsValid;

    TBytes m_data;
    uint64_t m_nPreferred;
    // One position serves reads and writes, so a test that writes and then reads back has to reset
    // or seek in between.
    uint64_t m_nPosition = 0;
    // The length the stream reports (-1 unknown); by default the real one.
    int64_t m_nClaimedLength = -2;
    // Caps what one read returns, to make a source that gives fewer bytes than asked for before
    // its end.
    uint64_t m_nMaxRead = UINT64_MAX;
    bool m_bFailWrites = false;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override
    {
        // -2 means that no claim was set. It differs from -1 because -1 is itself a length a test
        // may want reported.
        return m_nClaimedLength == -2 ? static_cast<int64_t>(m_data.size()) : m_nClaimedLength;
    }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        // UINT64_MAX means to the end and is handled apart, since adding it to the position would
        // wrap. Other skips stop at the end: in 10 bytes at position 4, a skip of 3 gives 7 and a
        // skip of 20 gives 10.
        m_nPosition = std::min<uint64_t>(m_data.size(), nCount == UINT64_MAX ? m_data.size() : m_nPosition + nCount);
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t nPosition) override
    {
        if (nPosition < 0)
            return false;
        // A position past the end is accepted. A read there gives 0 bytes, and a write there first
        // grows the vector, with zeros in the gap.
        m_nPosition = static_cast<uint64_t>(nPosition);
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        // The position test has to come before the subtraction below, which would wrap for a
        // position past the end.
        if (!pBuffer || m_nPosition >= m_data.size())
            return 0;
        uint64_t const n = std::min({nCount, m_nMaxRead, m_data.size() - m_nPosition});
        std::memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return n;
    }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        if (m_bFailWrites || !pBuffer || nCount == 0)
            return 0;
        // Grows the vector only when the write passes its end; otherwise bytes are overwritten in
        // place and the size stays.
        if (m_data.size() < m_nPosition + nCount)
            m_data.resize(m_nPosition + nCount);
        std::memcpy(m_data.data() + m_nPosition, pBuffer, nCount);
        m_nPosition += nCount;
        return nCount;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
};

// The plain bytes of an encrypted stream through a decrypt filter with a raw key.
inline TBytes ReadAll(TBytes const& stream, PDF::CCryptAlgorithm const* pAlgorithm, TBytes const& key, uint64_t nChunk,
                      uint64_t nMaxSourceRead = UINT64_MAX)
{
    CObjectPtr<CByteStream> source = new CByteStream(stream);
    source->m_nMaxRead = nMaxSourceRead;
    CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), pAlgorithm);
    EXPECT_TRUE(filter->SetDecryptKey(key.data(), static_cast<int>(key.size())));
    EXPECT_TRUE(filter->IsValid());
    return ReadAllBytes(filter.get(), nChunk);
}

// The encrypted stream of the plain bytes written to an encrypt filter in the given
// write sizes (the rest, if any, in one last write).
inline TBytes EncryptWith(char const* szMethod, TBytes const& key, TBytes const& plain,
                          std::vector<size_t> const& split)
{
    // Declared outside the inner block so that the algorithm outlives the filter, which is given a
    // plain pointer to it.
    std::unique_ptr<PDF::CCryptAlgorithm> pAlgorithm(PDF::CCryptAlgorithm::Create(szMethod));
    CObjectPtr<CByteStream> sink = new CByteStream();
    {
        // The filter lives in a block of its own: its release completes the output, so the sink is
        // read only afterwards.
        CObjectPtr<PDF::CEncryptFilter> filter = new PDF::CEncryptFilter(sink.get(), pAlgorithm.get());
        EXPECT_TRUE(filter->SetEncryptKey(key.data(), static_cast<int>(key.size())));
        size_t nDone = 0;
        for (size_t n : split) {
            // Sizes beyond the text are cut: a split of 10 and 20 over 16 bytes writes 10, then 6.
            // Empty writes are skipped.
            n = std::min(n, plain.size() - nDone);
            if (n > 0) {
                EXPECT_EQ(filter->Write(plain.data() + nDone, n), n);
            }
            nDone += n;
        }
        if (nDone < plain.size()) {
            EXPECT_EQ(filter->Write(plain.data() + nDone, plain.size() - nDone), plain.size() - nDone);
        }
    }
    return sink->m_data;
}

inline std::string TempPath(char const* szName)
{
    return vorlex_test::ScratchPath(szName);
}

inline void WriteFile(std::string const& path, TBytes const& data)
{
    vorlex_test::WriteFile(path, std::string(data.begin(), data.end()));
}

inline TBytes ReadFile(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    return TBytes(bytes.begin(), bytes.end());
}

// AES-CBC through `openssl enc`, with PKCS#7 padding unless bPad is false.
inline TBytes OpenSSLRun(bool bEncrypt, int nKey, TBytes const& key, TBytes const& iv, TBytes const& data, bool bPad)
{
    std::string const in = TempPath("openssl-in"), out = TempPath("openssl-out");
    WriteFile(in, data);
    // Both scratch names are the same on each run, so an old output is removed first. Otherwise a
    // failed command could pass off the previous result as its own.
    std::remove(out.c_str());
    // nKey counts bytes, so 16 selects aes-128-cbc. With -K and -iv the key is used as given,
    // without a password derivation or a salt header in the output.
    std::string const command = std::string("openssl enc ") + (bEncrypt ? "-e" : "-d") + " -aes-" +
        std::to_string(nKey * 8) + "-cbc -K " + Hex(key) + " -iv " + Hex(iv) + (bPad ? "" : " -nopad") + " -in '" + in +
        "' -out '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(out);
}

inline TBytes OpenSSLEncrypt(int nKey, TBytes const& key, TBytes const& iv, TBytes const& plain, bool bPad = true)
{
    return OpenSSLRun(true, nKey, key, iv, plain, bPad);
}

// Padding is on here, so a wrong key or damaged padding normally makes openssl fail, which
// OpenSSLRun reports as a test failure.
inline TBytes OpenSSLDecrypt(int nKey, TBytes const& key, TBytes const& iv, TBytes const& cipher)
{
    return OpenSSLRun(false, nKey, key, iv, cipher, true);
}

} // namespace cryptotest
