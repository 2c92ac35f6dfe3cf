// Crypt algorithms and the decrypt and encrypt filters: known answers (FIPS-197 AES
// blocks, RFC 6229 RC4 key streams), CBC streams against `openssl enc`, the padding and
// boundary cases of the filters, and the per-object keys of a security handler.
#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdfsecurityhandler.h>

#include "pdfcrypt_testutil.h"
#include "syntax/pdfcipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cryptotest;

// Create hands back a raw pointer, and the unique_ptr takes ownership of it. An unknown method
// name yields null, so tests that call through the result without a check must pass a name the
// factory accepts.
std::unique_ptr<PDF::CCryptAlgorithm> Make(char const* szMethod)
{
    return std::unique_ptr<PDF::CCryptAlgorithm>(PDF::CCryptAlgorithm::Create(szMethod));
}

TEST(CryptAlgorithm, CreateByMethodName)
{
    // Names are matched by exact case: "AESV2" gives an algorithm, "aesv2" gives none. A null
    // name, an empty one and "RC4" all select the algorithm that reports itself as "V2", so
    // GetName need not echo the name asked for.
    struct {
        char const* szMethod;
        char const* szName; // null: no algorithm
    } const cases[] = {
        {nullptr, "V2"},    {"", "V2"},        {"V2", "V2"},          {"RC4", "V2"},      {"AESV2", "AESV2"},
        {"AESV3", "AESV3"}, {"None", nullptr}, {"Identity", nullptr}, {"aesv2", nullptr}, {"AESV4", nullptr},
    };
    for (auto const& c : cases) {
        auto p = Make(c.szMethod);
        SCOPED_TRACE(c.szMethod ? c.szMethod : "(null)");
        if (!c.szName) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetName(), c.szName);
        // The member Create makes a second object of the same kind from an existing one, and the
        // caller owns that one too, hence its own unique_ptr.
        std::unique_ptr<PDF::CCryptAlgorithm> clone(p->Create());
        ASSERT_NE(clone, nullptr);
        EXPECT_STREQ(clone->GetName(), c.szName);
    }
}

TEST(CryptAlgorithm, EncryptedLengths)
{
    auto rc4 = Make("V2");
    auto aes = Make("AESV2");
    auto aes3 = Make("AESV3");
    // RC4 keeps the length. AES adds a 16-byte vector and pads up to the next block, with a whole
    // extra block when the data already ends on one: 16 + n / 16 * 16 + 16. So 15 gives 16 + 0 +
    // 16 = 32, and 16 gives 16 + 16 + 16 = 48. A negative count is treated as 0.
    struct {
        int n, nRC4, nAES;
    } const cases[] = {{0, 0, 32}, {1, 1, 32}, {15, 15, 32}, {16, 16, 48}, {31, 31, 48}, {32, 32, 64}, {-5, 0, 32}};
    for (auto const& c : cases) {
        EXPECT_EQ(rc4->GetLength(c.n), c.nRC4) << c.n;
        EXPECT_EQ(aes->GetLength(c.n), c.nAES) << c.n;
        EXPECT_EQ(aes3->GetLength(c.n), c.nAES) << c.n;
    }
    // No overflow near the top of the range.
    EXPECT_EQ(aes->GetLength(INT_MAX), INT_MAX);
}

// RFC 6229: the key streams of two keys at a few offsets.
TEST(CryptAlgorithm, RC4KeyStreams)
{
    struct {
        char const* szKey;
        size_t nOffset;
        char const* szStream;
    } const cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    };
    for (auto const& c : cases) {
        TBytes const key = FromHex(c.szKey);
        auto rc4 = Make("RC4");
        ASSERT_TRUE(rc4->SetEncryptKey(key.data(), static_cast<int>(key.size())));
        // RC4 XORs its key stream into the data, so encrypting zeros leaves the bare key stream in
        // the buffer. The buffer ends 16 bytes past the offset, which makes its last 16 bytes the
        // window to compare.
        TBytes data(c.nOffset + 16, 0);
        // Two calls: the state carries over between them.
        EXPECT_EQ(rc4->Encrypt(data.data(), data.data(), 7), 7u);
        EXPECT_EQ(rc4->Encrypt(data.data() + 7, data.data() + 7, data.size() - 7), data.size() - 7);
        EXPECT_EQ(Hex(TBytes(data.begin() + static_cast<long>(c.nOffset), data.end())), c.szStream);
        // Reset runs the key schedule again; decryption is the same operation.
        EXPECT_TRUE(rc4->Reset());
        // A second buffer of zeros comes out equal only if Reset really went back to the start of
        // the key stream. EndDecrypt returns the full count here because RC4 has no padding to
        // strip.
        TBytes again(c.nOffset + 16, 0);
        EXPECT_EQ(rc4->EndDecrypt(again.data(), again.data(), again.size()), again.size());
        EXPECT_EQ(again, data);
    }
    auto rc4 = Make("V2");
    // The array has 17 bytes so that the one-too-long key still points at real memory. Five and
    // sixteen bytes are accepted above; an empty key, 17 bytes and a null pointer are refused.
    unsigned char key[17] = {};
    EXPECT_FALSE(rc4->SetEncryptKey(key, 0));
    EXPECT_FALSE(rc4->SetEncryptKey(key, 17));
    EXPECT_FALSE(rc4->SetEncryptKey(nullptr, 5));
}

// FIPS-197 Appendix C (and B): one block with a zero chaining block is plain AES.
TEST(CryptAlgorithm, AESBlocks)
{
    struct {
        char const* szMethod;
        char const* szKey;
        char const* szPlain;
        char const* szCipher;
    } const cases[] = {
        {"AESV2", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AESV2", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {"AESV3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szKey);
        TBytes const key = FromHex(c.szKey), plain = FromHex(c.szPlain);
        auto aes = Make(c.szMethod);
        ASSERT_TRUE(aes->SetEncryptKey(key.data(), static_cast<int>(key.size())));
        TBytes out(16);
        // No StartEncrypt comes before this call, so the chaining block is still the zero one set
        // with the key. Encrypt adds no padding: 16 bytes in, 16 bytes out.
        EXPECT_EQ(aes->Encrypt(plain.data(), out.data(), 16), 16u);
        EXPECT_EQ(Hex(out), c.szCipher);
        // The same object changes direction here. Setting the key must also clear the chaining
        // block, which after the encryption holds the ciphertext; otherwise the decrypted block
        // would be XORed with it and differ from the plain text.
        ASSERT_TRUE(aes->SetDecryptKey(key.data(), static_cast<int>(key.size())));
        TBytes back(16);
        EXPECT_EQ(aes->Decrypt(out.data(), back.data(), 16), 16u);
        EXPECT_EQ(back, plain);
        // In place, and after Reset the same block again.
        EXPECT_TRUE(aes->Reset());
        // CBC keeps the last ciphertext block for the next one. Without the Reset before this
        // call, the result would be XORed with the block decrypted a moment ago.
        EXPECT_EQ(aes->Decrypt(out.data(), out.data(), 16), 16u);
        EXPECT_EQ(out, plain);
    }
    // Key sizes other than the method's are refused.
    unsigned char key[32] = {};
    EXPECT_FALSE(Make("AESV2")->SetEncryptKey(key, 32));
    EXPECT_FALSE(Make("AESV3")->SetDecryptKey(key, 16));
    // Unkeyed: nothing is processed.
    unsigned char block[16] = {};
    EXPECT_EQ(Make("AESV2")->Encrypt(block, block, 16), 0u);
}

TEST(CryptAlgorithm, AESProcessesWholeBlocksAndPads)
{
    TBytes const key = RandomBytes(16, 1);
    auto aes = Make("AESV2");
    ASSERT_TRUE(aes->SetEncryptKey(key.data(), 16));
    unsigned char iv[16];
    // StartEncrypt needs the key in place, and it writes the vector it chose into the caller's
    // array. The array has to be kept, since StartDecrypt is given the same vector further down.
    ASSERT_TRUE(aes->StartEncrypt(iv));
    TBytes const plain = RandomBytes(40, 2);
    TBytes cipher(48);
    // Fifteen bytes hold no whole block, so nothing is consumed or kept back inside the algorithm.
    // That is why the next call can offer the same data from its beginning: of 40 bytes it takes
    // 32 and leaves the last 8 to the caller.
    EXPECT_EQ(aes->Encrypt(plain.data(), cipher.data(), 15), 0u);
    EXPECT_EQ(aes->Encrypt(plain.data(), cipher.data(), 40), 32u);
    // The tail of 8 bytes is filled with eight bytes of value 8, giving one last block and 48
    // bytes of ciphertext in all.
    EXPECT_EQ(aes->EndEncrypt(plain.data() + 32, cipher.data() + 32, 8), 16u);
    EXPECT_EQ(aes->EndEncrypt(plain.data(), cipher.data(), 16), 0u);

    ASSERT_TRUE(aes->SetDecryptKey(key.data(), 16));
    ASSERT_TRUE(aes->StartDecrypt(iv));
    TBytes back(48);
    EXPECT_EQ(aes->Decrypt(cipher.data(), back.data(), 32), 32u);
    // The last byte of the decrypted block is 8, so 16 - 8 = 8 bytes count as data. The buffer was
    // sized for all 48 bytes and is cut to 40 before the comparison.
    EXPECT_EQ(aes->EndDecrypt(cipher.data() + 32, back.data() + 32, 16), 8u);
    back.resize(40);
    EXPECT_EQ(back, plain);
    // The final block must be a whole block.
    EXPECT_EQ(aes->EndDecrypt(cipher.data(), back.data(), 15), 0u);

    // A padding block alone decrypts to sixteen bytes of 16 and then to nothing.
    ASSERT_TRUE(aes->SetEncryptKey(key.data(), 16));
    unsigned char pad[16], plainPad[16];
    // An empty tail may come with a null source. It still produces a block, made of padding alone,
    // so that a reader finds a padding count at the end of the data.
    EXPECT_EQ(aes->EndEncrypt(nullptr, pad, 0), 16u);
    ASSERT_TRUE(aes->SetDecryptKey(key.data(), 16));
    // Decrypt does not interpret padding and therefore shows the raw bytes, while EndDecrypt below
    // removes 16 of 16. The Reset between them restores the zero chaining block this block was
    // encrypted with.
    EXPECT_EQ(aes->Decrypt(pad, plainPad, 16), 16u);
    EXPECT_EQ(Hex(TBytes(plainPad, plainPad + 16)), "10101010101010101010101010101010");
    EXPECT_TRUE(aes->Reset());
    EXPECT_EQ(aes->EndDecrypt(pad, plainPad, 16), 0u);
}

TEST(CryptAlgorithm, InitialisationVectorsAreFresh)
{
    TBytes const key = RandomBytes(32, 3);
    auto aes = Make("AESV3");
    ASSERT_TRUE(aes->SetEncryptKey(key.data(), 32));
    unsigned char a[16], b[16];
    ASSERT_TRUE(aes->StartEncrypt(a));
    ASSERT_TRUE(aes->StartEncrypt(b));
    // Under one key, a repeated vector would make equal opening blocks encrypt to equal
    // ciphertext, so two starts without a new key in between must still differ.
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    EXPECT_FALSE(Make("AESV3")->StartEncrypt(a)) << "no vector without a key";
}

TEST(Cipher, RandomBytesFillExactlyTheCountAsked)
{
    // A null buffer is fine as long as no bytes are asked for. A negative count is refused even
    // with a good pointer, and a null pointer is refused once the count is positive.
    EXPECT_TRUE(PDF::Cipher::RandomBytes(nullptr, 0));
    unsigned char one = 0;
    EXPECT_FALSE(PDF::Cipher::RandomBytes(&one, -1));
    EXPECT_FALSE(PDF::Cipher::RandomBytes(nullptr, 1));
    // Counts around the kernel's 256-byte single-call guarantee and far beyond it: every
    // byte asked for is drawn (two draws differ, the whole range of values turns up in the
    // large one) and none after it is touched.
    for (int const n : {1, 16, 255, 256, 257, 4096, 70000}) {
        SCOPED_TRACE(n);
        constexpr unsigned char c_guard = 0xA5;
        // Eight guard bytes follow the n requested ones. Both vectors start out identical, so a
        // difference within the first n bytes can only come from the draws.
        std::vector<unsigned char> a(static_cast<size_t>(n) + 8, c_guard), b(a);
        ASSERT_TRUE(PDF::Cipher::RandomBytes(a.data(), n));
        ASSERT_TRUE(PDF::Cipher::RandomBytes(b.data(), n));
        for (size_t i = static_cast<size_t>(n); i < a.size(); ++i)
            ASSERT_TRUE(a[i] == c_guard && b[i] == c_guard) << "byte " << i << " written";
        // Two honest single-byte draws agree once in 256 times, so the comparison waits until
        // there are at least 16 bytes, where a chance match is out of practical reach.
        if (n >= 16) {
            EXPECT_NE(std::memcmp(a.data(), b.data(), static_cast<size_t>(n)), 0);
        }
        // Only 70000 gets here. Each byte value is then expected about 273 times, so a value that
        // is missing altogether points to a part of the buffer that was not drawn.
        if (n >= 65536) {
            std::array<int, 256> seen{};
            for (int i = 0; i < n; ++i)
                ++seen[a[static_cast<size_t>(i)]];
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
            // The last stretch is drawn too, not left at the fill value.
            EXPECT_NE(std::count(a.end() - 8 - 64, a.end() - 8, c_guard), 64);
        }
    }
}

// --- Decrypt filter ------------------------------------------------------------------------

TEST(DecryptFilter, AESStreamsMadeByOpenSSL)
{
    for (char const* szMethod : {"AESV2", "AESV3"}) {
        int const nKey = std::strcmp(szMethod, "AESV2") == 0 ? 16 : 32;
        TBytes const key = RandomBytes(static_cast<size_t>(nKey), 4);
        // The sizes sit on both sides of a block boundary, and 100003 is larger than the biggest
        // read below and ends in a 3-byte tail.
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000), size_t(100003)}) {
            SCOPED_TRACE(std::string(szMethod) + " " + std::to_string(n));
            TBytes const plain = RandomBytes(n, static_cast<unsigned>(n));
            TBytes const iv = RandomBytes(16, static_cast<unsigned>(n) + 1);
            TBytes stream = iv;
            TBytes const cipher = OpenSSLEncrypt(nKey, key, iv, plain);
            // Padding adds between 1 and 16 bytes: 15 bytes become 16, and 16 become 32. The
            // vector is not part of this count; it is already at the front of the stream.
            ASSERT_EQ(cipher.size(), (n / 16) * 16 + 16);
            stream.insert(stream.end(), cipher.begin(), cipher.end());
            auto algorithm = Make(szMethod);
            // One algorithm object serves all four reads, so chaining state left by one must not
            // leak into the next. With reads of 1 or 23 bytes the filter has to keep decrypted
            // bytes between calls, and it must know that a block is the last before it delivers
            // any padding from it.
            EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 100000), plain);
            EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 1), plain) << "one byte at a time";
            EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 23), plain);
            EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 4096, 7), plain) << "a source that dribbles";
        }
    }
}

TEST(DecryptFilter, ResetDeliversTheSameBytesAgain)
{
    for (char const* szMethod : {"V2", "AESV2"}) {
        TBytes const key = RandomBytes(16, 5);
        TBytes const plain = RandomBytes(5000, 6);
        TBytes const stream = EncryptWith(szMethod, key, plain, {plain.size()});
        auto algorithm = Make(szMethod);
        CObjectPtr<CByteStream> source = new CByteStream(stream);
        CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), algorithm.get());
        ASSERT_TRUE(filter->SetDecryptKey(key.data(), 16));
        EXPECT_TRUE(filter->Reset()) << "nothing delivered yet";
        TBytes first(100);
        ASSERT_EQ(filter->Read(first.data(), first.size()), first.size());
        // For AES, 100 bytes are six blocks and 4 bytes, so Reset must also drop the 12 decrypted
        // bytes not yet delivered and go back to the vector. For RC4 it has to rewind the key
        // stream.
        EXPECT_TRUE(filter->Reset());
        EXPECT_EQ(filter->Tell(), 0);
        EXPECT_EQ(ReadAllBytes(filter.get(), 777), plain) << szMethod;
        // This Reset comes after the end was reached, so the end-of-data state has to be cleared
        // as well.
        EXPECT_TRUE(filter->Reset());
        EXPECT_EQ(ReadAllBytes(filter.get(), 1 << 20), plain) << szMethod;
    }
}

TEST(DecryptFilter, FinalBlockPadding)
{
    TBytes const key = RandomBytes(16, 7);
    // A last byte from 1 to 16 is taken as the padding count, so 15 keeps 16 - 15 = 1 byte. With
    // 0, 17 or 255 there is no usable count and the whole block is kept. The other bytes are
    // random, which shows that the last byte alone decides.
    struct {
        unsigned char nLast;
        size_t nKept;
    } const cases[] = {{0, 16}, {1, 15}, {15, 1}, {16, 0}, {17, 16}, {0xFF, 16}};
    for (auto const& c : cases) {
        TBytes block = RandomBytes(16, c.nLast);
        block[15] = c.nLast;
        // A raw block, encrypted without padding: its last byte decides the padding.
        TBytes const iv = RandomBytes(16, 8);
        TBytes stream = iv;
        TBytes const cipher = OpenSSLEncrypt(16, key, iv, block, false);
        stream.insert(stream.end(), cipher.begin(), cipher.end());
        auto algorithm = Make("AESV2");
        TBytes const got = ReadAll(stream, algorithm.get(), key, 64);
        EXPECT_EQ(got, TBytes(block.begin(), block.begin() + static_cast<long>(c.nKept))) << int(c.nLast);
    }
}

TEST(DecryptFilter, ShortAndCutSources)
{
    TBytes const key = RandomBytes(16, 9);
    auto algorithm = Make("AESV2");
    // Nothing, part of the vector, the vector alone: no data.
    for (size_t n : {size_t(0), size_t(5), size_t(15), size_t(16)})
        EXPECT_TRUE(ReadAll(RandomBytes(n, 10), algorithm.get(), key, 100).empty()) << n;
    // A stream cut inside a block ends at the last whole block, which is taken as the
    // final one; not a byte of the cut block comes out, and the caller's buffer beyond the
    // count is not left holding ciphertext.
    TBytes const plain = RandomBytes(64, 11);
    TBytes stream = EncryptWith("AESV2", key, plain, {plain.size()});
    // The full stream has 16 + 64 + 16 = 96 bytes. What remains is the vector, two whole blocks
    // and five bytes of a third.
    stream.resize(16 + 32 + 5);
    TBytes const once = ReadAll(stream, algorithm.get(), key, 1000);
    for (uint64_t nRead : {uint64_t(1), uint64_t(15), uint64_t(16), uint64_t(17), uint64_t(100)}) {
        TBytes const got = ReadAll(stream, algorithm.get(), key, nRead);
        EXPECT_EQ(got, once) << "the same bytes whatever the read size: " << nRead;
        // The second block holds ordinary data but is treated as final, so its last byte may
        // happen to look like a padding count and shorten the result. Hence an upper bound here,
        // and a content check on the first block only.
        EXPECT_LE(got.size(), 32u);
        EXPECT_EQ(TBytes(got.begin(), got.begin() + std::min<long>(16, static_cast<long>(got.size()))),
                  TBytes(plain.begin(), plain.begin() + std::min<long>(16, static_cast<long>(got.size()))));
    }
    CObjectPtr<CByteStream> source = new CByteStream(stream);
    CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), algorithm.get());
    ASSERT_TRUE(filter->SetDecryptKey(key.data(), 16));
    // The fill value tells untouched bytes from written ones. After the vector the source holds 32
    // + 5 = 37 bytes, so the positions from the returned count up to 37 are where ciphertext or
    // removed padding could remain; they must be cleared or untouched.
    TBytes out(200, 0xAB);
    uint64_t const nGot = filter->Read(out.data(), out.size());
    for (size_t i = nGot; i < 37; ++i)
        EXPECT_TRUE(out[i] == 0 || out[i] == 0xAB) << i;
}

TEST(DecryptFilter, ValidityAndLengths)
{
    TBytes const key = RandomBytes(16, 12);
    CObjectPtr<CByteStream> source = new CByteStream(TBytes(100, 1));
    auto rc4 = Make("V2");
    CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), rc4.get());
    EXPECT_FALSE(filter->IsValid()) << "not keyed";
    ASSERT_TRUE(filter->SetDecryptKey(key.data(), 5));
    EXPECT_TRUE(filter->IsValid());
    // RC4 does not change the length, so the source's 100 bytes can be reported directly.
    EXPECT_EQ(filter->GetLength(), 100);
    EXPECT_EQ(filter->GetPreferredBufferSize(), 100u);

    // Without an algorithm the filter cannot be keyed, stays invalid and reads as empty.
    CObjectPtr<PDF::CDecryptFilter> none = new PDF::CDecryptFilter(source.get(), nullptr);
    EXPECT_FALSE(none->SetDecryptKey(key.data(), 16));
    EXPECT_FALSE(none->IsValid());
    unsigned char byte;
    EXPECT_EQ(none->Read(&byte, 1), 0u);

    // An empty RC4 stream is a valid, empty stream.
    CObjectPtr<CByteStream> empty = new CByteStream(TBytes());
    CObjectPtr<PDF::CDecryptFilter> emptyFilter = new PDF::CDecryptFilter(empty.get(), rc4.get());
    ASSERT_TRUE(emptyFilter->SetDecryptKey(key.data(), 5));
    EXPECT_TRUE(emptyFilter->IsValid());
    EXPECT_TRUE(ReadAllBytes(emptyFilter.get(), 10).empty());

    auto aes = Make("AESV2");
    CObjectPtr<PDF::CDecryptFilter> aesFilter = new PDF::CDecryptFilter(source.get(), aes.get());
    ASSERT_TRUE(aesFilter->SetDecryptKey(key.data(), 16));
    // The plain length depends on the padding count inside the last block, so it is reported as
    // unknown until that block is decrypted.
    EXPECT_EQ(aesFilter->GetLength(), -1);
    EXPECT_EQ(aesFilter->GetPreferredBufferSize(), 128u);
}

// A source that claims far more than it holds (a /Length that lies) sizes nothing by
// the claim: the data is what the source really delivers.
TEST(DecryptFilter, ClaimedLengthDoesNotSizeTheBuffers)
{
    TBytes const key = RandomBytes(16, 13);
    TBytes const plain = RandomBytes(300, 14);
    TBytes const stream = EncryptWith("AESV2", key, plain, {plain.size()});
    CObjectPtr<CByteStream> source = new CByteStream(stream);
    // The claim is 2 to the 40th, about 1.1 million million bytes, while the stream holds 16 + 288
    // + 16 = 320. The cast comes first because shifting an int by 40 is undefined.
    source->m_nClaimedLength = int64_t(1) << 40;
    auto aes = Make("AESV2");
    CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), aes.get());
    ASSERT_TRUE(filter->SetDecryptKey(key.data(), 16));
    EXPECT_LE(filter->GetPreferredBufferSize(), 65536u);
    EXPECT_EQ(ReadAllBytes(filter.get(), 1 << 16), plain);
}

// --- Encrypt filter ------------------------------------------------------------------------

TEST(EncryptFilter, WritesOfAnySizeAreOneStream)
{
    // Both {} and {0} make an empty stream, one without a write and one with a write of no bytes.
    // In {1, 1, 1, 13, 16, 3} the first four writes fill one block, the fifth is a block of its
    // own and the last leaves a 3-byte tail.
    std::vector<std::vector<size_t>> const splits = {
        {}, {0}, {1}, {15}, {16}, {17}, {20}, {1, 1, 1, 13, 16, 3}, {7, 9, 100, 5000, 1}, {16, 16, 16}, {100003},
    };
    for (char const* szMethod : {"AESV2", "AESV3", "V2"}) {
        int const nKey = std::strcmp(szMethod, "AESV3") == 0 ? 32 : 16;
        TBytes const key = RandomBytes(static_cast<size_t>(nKey), 15);
        for (auto const& split : splits) {
            size_t nTotal = 0;
            for (size_t n : split)
                nTotal += n;
            SCOPED_TRACE(std::string(szMethod) + " " + std::to_string(split.size()) + " writes, " +
                         std::to_string(nTotal) + " bytes");
            TBytes const plain = RandomBytes(nTotal, static_cast<unsigned>(nTotal) + 16);
            TBytes const stream = EncryptWith(szMethod, key, plain, split);
            auto algorithm = Make(szMethod);
            // GetLength must predict the real output whatever the split. For the 35-byte case that
            // is 16 + 32 + 16 = 64 with AES and 35 with RC4.
            EXPECT_EQ(static_cast<int>(stream.size()), algorithm->GetLength(static_cast<int>(nTotal)));
            if (std::strcmp(szMethod, "V2") == 0) {
                EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 1000), plain);
                continue;
            }
            // The peer reads it: vector first, then PKCS#7-padded CBC.
            TBytes const iv(stream.begin(), stream.begin() + 16);
            // Reading back through our own filter would not notice a mistake that both directions
            // share, so an independent implementation decrypts the stream first.
            EXPECT_EQ(OpenSSLDecrypt(nKey, key, iv, TBytes(stream.begin() + 16, stream.end())), plain);
            EXPECT_EQ(ReadAll(stream, algorithm.get(), key, 333), plain);
        }
    }
}

TEST(EncryptFilter, EmptyAESStreamIsVectorAndPaddingBlock)
{
    TBytes const key = RandomBytes(16, 17);
    TBytes const stream = EncryptWith("AESV2", key, {}, {});
    ASSERT_EQ(stream.size(), 32u);
    auto aes = Make("AESV2");
    EXPECT_TRUE(ReadAll(stream, aes.get(), key, 64).empty());
}

TEST(EncryptFilter, AnySinkBufferSizeWorks)
{
    TBytes const key = RandomBytes(16, 18);
    TBytes const plain = RandomBytes(1000, 19);
    for (uint64_t nPreferred : {uint64_t(0), uint64_t(1), uint64_t(17), uint64_t(4096), uint64_t(1) << 30}) {
        CObjectPtr<CByteStream> sink = new CByteStream(TBytes(), nPreferred);
        auto aes = Make("AESV2");
        {
            // The inner scope ends the filter's life before the sink is examined. Finish is not
            // called, so the last 8 of the 1000 bytes and their padding reach the sink through the
            // destructor, and only then is the same algorithm keyed again for reading.
            CObjectPtr<PDF::CEncryptFilter> filter = new PDF::CEncryptFilter(sink.get(), aes.get());
            ASSERT_TRUE(filter->SetEncryptKey(key.data(), 16));
            EXPECT_TRUE(filter->IsValid());
            EXPECT_EQ(filter->GetPreferredBufferSize() % 16, 0u);
            EXPECT_LE(filter->GetPreferredBufferSize(), 65536u);
            EXPECT_EQ(filter->Write(plain.data(), plain.size()), plain.size());
        }
        EXPECT_EQ(ReadAll(sink->m_data, aes.get(), key, 1000), plain) << nPreferred;
    }
}

TEST(EncryptFilter, StateAndFailures)
{
    TBytes const key = RandomBytes(16, 20);
    auto aes = Make("AESV2");
    CObjectPtr<CByteStream> sink = new CByteStream();
    CObjectPtr<PDF::CEncryptFilter> filter = new PDF::CEncryptFilter(sink.get(), aes.get());
    EXPECT_FALSE(filter->IsValid()) << "not keyed";
    unsigned char data[40] = {};
    EXPECT_EQ(filter->Write(data, sizeof data), 0u);
    ASSERT_TRUE(filter->SetEncryptKey(key.data(), 16));
    EXPECT_FALSE(filter->IsSeekable());
    EXPECT_FALSE(filter->Reset());
    EXPECT_EQ(filter->Write(nullptr, 5), 0u);
    EXPECT_EQ(filter->Write(data, 0), 0u);
    // The return value counts plain bytes accepted, including those still waiting for a full
    // block, not bytes handed to the sink. The sink size checked next also shows that the refused
    // calls above wrote nothing.
    EXPECT_EQ(filter->Write(data, 20), 20u);
    EXPECT_EQ(sink->m_data.size(), 32u) << "vector and one block; four bytes wait";
    EXPECT_EQ(filter->Write(data, 20), 20u) << "later writes continue the stream";
    EXPECT_EQ(sink->m_data.size(), 48u);
    // The second write made 4 + 20 = 24 waiting bytes, of which one block went out. Finish pads
    // the remaining 8 to the final block, and calling it again later succeeds without adding
    // another.
    EXPECT_TRUE(filter->Finish());
    EXPECT_EQ(sink->m_data.size(), 64u);
    EXPECT_EQ(filter->Write(data, 20), 0u) << "finished";
    EXPECT_TRUE(filter->Finish());
    // Clearing the only pointer destroys the filter here, so the destructor's effect on the sink
    // can be checked.
    filter = nullptr;
    EXPECT_EQ(sink->m_data.size(), 64u) << "the destructor adds nothing after Finish";
    EXPECT_EQ(ReadAll(sink->m_data, aes.get(), key, 100), TBytes(40, 0));

    // A sink that refuses: the write reports what reached it, the stream stays failed.
    CObjectPtr<CByteStream> refusing = new CByteStream();
    refusing->m_bFailWrites = true;
    CObjectPtr<PDF::CEncryptFilter> failing = new PDF::CEncryptFilter(refusing.get(), aes.get());
    ASSERT_TRUE(failing->SetEncryptKey(key.data(), 16));
    // No ciphertext reached the sink, so none of the 40 bytes count as written. The failure
    // sticks: Finish reports it instead of closing the stream as if it were complete.
    EXPECT_EQ(failing->Write(data, 40), 0u);
    EXPECT_FALSE(failing->IsValid());
    EXPECT_FALSE(failing->Finish());

    CObjectPtr<PDF::CEncryptFilter> none = new PDF::CEncryptFilter(sink.get(), nullptr);
    EXPECT_FALSE(none->SetEncryptKey(key.data(), 16));
    EXPECT_FALSE(none->IsValid());
}

} // namespace
