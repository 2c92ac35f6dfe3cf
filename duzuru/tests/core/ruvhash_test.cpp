/*
 * Checks the RUV hash classes, from MD5 to CRC-32, against digests that python3 computes for the
 * same bytes. A table of algorithms and a list of inputs drive most tests; the expected digests
 * come from one run of a Python script, fed with temporary files, and are kept for the rest of the
 * process. Tests that use them first assert that every input has an entry, because a missing one
 * would otherwise make at() throw. The remaining tests use fixed answers or compare two routes
 * through the library, so they need no Python.
 */
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"
#include "ruvtest_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

// One row per algorithm. Creating through the base class lets one loop body serve every algorithm.
struct SAlgorithm {
    char const* szName; // hashlib's name
    // Digest length in bytes; the hex text is twice as long.
    int nSize;
    std::function<std::unique_ptr<RUV::CHashFunction>()> create;
};

template <class THash>
std::unique_ptr<RUV::CHashFunction> Make()
{
    return std::make_unique<THash>();
}

std::vector<SAlgorithm> const& Algorithms()
{
    // The names are also the keys looked up in the Python results, so a name the script does not
    // print makes at() throw.
    static std::vector<SAlgorithm> const algorithms = {
        {"md5", 16, Make<RUV::CHashMD5>},           {"sha1", 20, Make<RUV::CHashSHA1>},
        {"sha224", 28, Make<RUV::CHashSHA224>},     {"sha256", 32, Make<RUV::CHashSHA256>},
        {"sha384", 48, Make<RUV::CHashSHA384>},     {"sha512", 64, Make<RUV::CHashSHA512>},
        {"ripemd160", 20, Make<RUV::CHashRipeMd160>}, {"sha3_256", 32, Make<RUV::CHashSHA3_256>},
        {"sha3_384", 48, Make<RUV::CHashSHA3_384>}, {"sha3_512", 64, Make<RUV::CHashSHA3_512>},
        {"crc32", 4, Make<RUV::CHashCRC32>},
    };
    return algorithms;
}

// Digests are compared as text, so the lower case and the leading zero of each byte matter: 0x0c
// must give "0c", high half first.
std::string Hex(unsigned char const* p, std::size_t n)
{
    static char const digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string Hex(TBytes const& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

using ruvtest::Bytes;
using ruvtest::RandomBytes;

// Inputs checked against python3: empty, short texts, block-boundary sizes, and data
// large enough to span many internal blocks.
std::vector<TBytes> const& Inputs()
{
    // An input's position is its key in Expected(), and the files are written from these same
    // bytes. The sizes matter: 55 bytes plus the marker byte and the 8-byte length just fill one
    // 64-byte MD5 or SHA-256 block, 64 forces a second one, and 135 is one byte short of
    // SHA3-256's 136-byte block.
    static std::vector<TBytes> const inputs = {
        {}, Bytes("abc"), Bytes("123456789"), RandomBytes(55, 1), RandomBytes(64, 2), RandomBytes(135, 3),
        RandomBytes(1000, 4), RandomBytes(100003, 5),
    };
    return inputs;
}

// input index -> algorithm -> hex digest, computed by python3 hashlib and zlib.
std::map<std::size_t, std::map<std::string, std::string>> const& Expected()
{
    // Runs once, on first use. A failed run is kept too: the map stays empty and each dependent
    // test stops at its size check.
    static auto const expected = [] {
        std::map<std::size_t, std::map<std::string, std::string>> result;
        char const* tmp = std::getenv("PDFTMPDIR");
        std::string const dir = tmp ? tmp : "/tmp";
        std::string const script = vorlex_test::SourceDir() + "/ruvhash_oracle.py";
        std::string command = "python3 '" + script + "'";
        for (std::size_t i = 0; i < Inputs().size(); ++i) {
            std::string const path = dir + "/hash-input-" + std::to_string(i);
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before python3 opens it. Binary mode keeps the bytes unchanged.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<char const*>(Inputs()[i].data()), static_cast<std::streamsize>(Inputs()[i].size()));
            command += " '" + path + "'";
        }
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return result;
        std::string output;
        char line[512];
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        while (std::fgets(line, sizeof line, pipe))
            output += line;
        pclose(pipe);
        std::istringstream lines(output);
        std::size_t index;
        std::string name, hex;
        // Reads triples until one is incomplete, so empty output gives an empty map. A line "2
        // crc32 2639f4cb" would set result[2]["crc32"].
        while (lines >> index >> name >> hex)
            result[index][name] = hex;
        return result;
    }();
    return expected;
}

std::string Digest(RUV::CHashFunction& hash, TBytes const& data)
{
    // The filler exposes a short write: bytes that Hash() leaves alone show up as "ee" in the
    // text.
    TBytes out(static_cast<std::size_t>(hash.GetHashSize()), 0xEE);
    // Hash() refuses null data, and an empty vector may have none.
    unsigned char const dummy = 0;
    EXPECT_TRUE(hash.Hash(data.empty() ? &dummy : data.data(), data.size(), out.data()));
    return Hex(out);
}

// Reset follows Write so that reading starts at the first byte. The raw pointer goes straight into
// the returned CObjectPtr, which then holds the reference.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> StreamOf(TBytes const& data, unsigned long nBlockSize = 0)
{
    auto* p = new RUV::CMemoryStream(0, nBlockSize);
    p->Write(data.data(), data.size());
    p->Reset();
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(p);
}

// The other tests size their buffers by GetHashSize(), so a value that is too small would let a
// digest run past the end.
TEST(Hash, SizesFollowTheAlgorithm)
{
    for (auto const& algorithm : Algorithms())
        EXPECT_EQ(algorithm.create()->GetHashSize(), algorithm.nSize) << algorithm.szName;
}

TEST(Hash, OneShotMatchesPython)
{
    ASSERT_EQ(Expected().size(), Inputs().size()) << "python3 oracle did not run";
    for (auto const& algorithm : Algorithms()) {
        // One object serves all inputs in turn, so state left over from one digest would spoil the
        // next.
        auto hash = algorithm.create();
        for (std::size_t i = 0; i < Inputs().size(); ++i)
            EXPECT_EQ(Digest(*hash, Inputs()[i]), Expected().at(i).at(algorithm.szName))
                << algorithm.szName << " input " << i;
    }
}

TEST(Hash, IncrementalMatchesPython)
{
    ASSERT_EQ(Expected().size(), Inputs().size()) << "python3 oracle did not run";
    // The fixed seed repeats the same piece sizes on every run.
    std::mt19937 random(7);
    for (auto const& algorithm : Algorithms()) {
        auto hash = algorithm.create();
        for (std::size_t i = 0; i < Inputs().size(); ++i) {
            TBytes const& data = Inputs()[i];
            // The same object is reused: each BeginHash starts afresh.
            hash->BeginHash();
            // An empty piece must not change the digest. The cast selects the raw-data overload,
            // since a bare nullptr could also stand for a stream.
            hash->ContinueHash(static_cast<void const*>(nullptr), 0);
            std::size_t nDone = 0;
            while (nDone < data.size()) {
                // Pieces are 0 to 299 bytes, cut to what remains. A zero leaves nDone as it is and
                // the loop simply draws again.
                std::size_t const n = std::min<std::size_t>(random() % 300, data.size() - nDone);
                hash->ContinueHash(data.data() + nDone, n);
                nDone += n;
            }
            TBytes out(static_cast<std::size_t>(hash->GetHashSize()));
            hash->EndHash(out.data());
            EXPECT_EQ(Hex(out), Expected().at(i).at(algorithm.szName)) << algorithm.szName << " input " << i;
        }
    }
}

TEST(Hash, StreamFormsMatchPython)
{
    ASSERT_EQ(Expected().size(), Inputs().size()) << "python3 oracle did not run";
    for (auto const& algorithm : Algorithms()) {
        auto hash = algorithm.create();
        for (std::size_t i = 0; i < Inputs().size(); ++i) {
            // Small blocks so that reads cross block boundaries.
            auto stream = StreamOf(Inputs()[i], 100);
            // Read half-way first: the whole-stream form starts from the beginning.
            TBytes skip(Inputs()[i].size() / 2);
            // For the 1000-byte input the position is now 500, so hashing from here would cover
            // only the second half.
            stream->Read(skip.data(), skip.size());
            TBytes out(static_cast<std::size_t>(hash->GetHashSize()));
            ASSERT_TRUE(hash->Hash(stream, out.data()));
            EXPECT_EQ(Hex(out), Expected().at(i).at(algorithm.szName)) << algorithm.szName << " input " << i;
        }
    }
}

TEST(Hash, KnownAnswers)
{
    struct {
        std::function<std::unique_ptr<RUV::CHashFunction>()> create;
        char const* szInput;
        char const* szHex;
    } const cases[] = {
        {Make<RUV::CHashMD5>, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Make<RUV::CHashSHA1>, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Make<RUV::CHashCRC32>, "123456789", "2639f4cb"},
        {Make<RUV::CHashCRC32>, "", "00000000"},
    };
    for (auto const& c : cases) {
        auto hash = c.create();
        EXPECT_EQ(Digest(*hash, Bytes(c.szInput)), c.szHex) << c.szInput;
    }
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash("123456789", 9);
    // The same checksum as the digest 2639f4cb above: the digest stores the value's lowest byte
    // first.
    EXPECT_EQ(crc.GetValue(), 0xCBF43926u);
}

// The digest made without OpenSSL (the random seed's) equals OpenSSL's MD5 on RFC 1321's
// answers and on every length up to five blocks, across each padding boundary.
TEST(Hash, ComputeMD5EqualsTheOpenSSLDigest)
{
    struct {
        char const* szInput;
        char const* szHex;
    } const answers[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto const& c : answers) {
        TBytes out(16, 0xEE);
        RUV::ComputeMD5(c.szInput, static_cast<unsigned long>(std::strlen(c.szInput)), out.data());
        EXPECT_EQ(Hex(out), c.szHex) << c.szInput;
    }
    std::mt19937 random(54);
    // Lengths run from 0 to 321. MD5 padding needs an extra block once a length passes 55 modulo
    // 64, so the steps 55 to 56, 119 to 120 and so on up to 311 to 312 are all covered.
    TBytes data(5 * 64 + 1);
    for (unsigned char& b : data)
        b = static_cast<unsigned char>(random());
    for (std::size_t n = 0; n <= data.size(); ++n) {
        // A copy of exactly n bytes, so reading too far leaves the vector's contents. At n = 0 its
        // data pointer may be null, which ComputeMD5 must accept with a zero length.
        TBytes const part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        TBytes out(16, 0xEE);
        RUV::ComputeMD5(part.data(), static_cast<unsigned long>(n), out.data());
        RUV::CHashMD5 md5;
        EXPECT_EQ(Hex(out), Digest(md5, part)) << n << " bytes";
    }
}

TEST(Hash, NullDataLeavesOutputUntouched)
{
    for (auto const& algorithm : Algorithms()) {
        auto hash = algorithm.create();
        // Room for the longest digest, SHA-512's 64 bytes, so the check below covers every byte an
        // algorithm could write.
        TBytes out(64, 0xAB);
        EXPECT_FALSE(hash->Hash(nullptr, 10, out.data())) << algorithm.szName;
        EXPECT_EQ(out, TBytes(64, 0xAB)) << algorithm.szName;
    }
}

TEST(Hash, StreamContinueFromPositionWithLimit)
{
    TBytes const data = RandomBytes(30000, 11);
    for (auto const& algorithm : Algorithms()) {
        auto hash = algorithm.create();
        std::size_t const nSize = static_cast<std::size_t>(hash->GetHashSize());
        // nExpected is the smaller of nMax and the bytes left: from 29995 only 5 of the 10 remain.
        // The -1 converts to the largest unsigned long and so takes the whole stream, while
        // starting at the end hashes nothing yet still succeeds.
        struct {
            std::size_t nStart;
            unsigned long nMax;
            std::size_t nExpected;
        } const cases[] = {
            {0, 10, 10}, {5, 10, 10}, {29995, 10, 5}, {100, 20000, 20000}, {0, static_cast<unsigned long>(-1), 30000},
            {30000, 10, 0},
        };
        for (auto const& c : cases) {
            auto stream = StreamOf(data);
            stream->Seek(static_cast<int64_t>(c.nStart));
            hash->BeginHash();
            ASSERT_TRUE(hash->ContinueHash(stream, c.nMax));
            TBytes got(nSize), want(nSize);
            hash->EndHash(got.data());
            // The reference digest comes from the same object over the same range in memory, so
            // BeginHash must clear the stream's result first.
            hash->BeginHash();
            hash->ContinueHash(data.data() + c.nStart, c.nExpected);
            hash->EndHash(want.data());
            EXPECT_EQ(Hex(got), Hex(want)) << algorithm.szName << " from " << c.nStart << " max " << c.nMax;
            // The stream must stop right after the hashed bytes, at 20100 for the case 100 and
            // 20000, so that a caller can read on from there.
            EXPECT_EQ(stream->Tell(), static_cast<int64_t>(c.nStart + c.nExpected));
        }
    }
}

TEST(Hash, StreamFormsRefuseMissingStreams)
{
    RUV::CHashSHA256 hash;
    TBytes out(32, 0x11);
    // The nonzero addresses point to no object, so the calls must refuse them by value, before any
    // access through the pointer.
    for (auto nAddress : {std::uintptr_t(0), std::uintptr_t(8), std::uintptr_t(4095)}) {
        auto* p = reinterpret_cast<RUV::IBasicStream<unsigned char>*>(nAddress);
        EXPECT_FALSE(hash.ContinueHash(p, 10));
        EXPECT_FALSE(hash.Hash(p, out.data()));
    }
    EXPECT_EQ(out, TBytes(32, 0x11));
}

} // namespace
