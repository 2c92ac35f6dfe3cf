// The signature-size cache under a temporary HOME: entry names against python's Base32 of
// the key, the entry file's octets (SHA-1 of the data, "%x" text, a zero octet), damaged
// and missing entries, replacement, and providers that decline.
#include "vorlex_test_tools.h"

#include <libsig/session/sigsizecache.h>

#include <duzuru/core/ruvbitstring.h>
#include <duzuru/core/ruvhash.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The cache's folder: HOME is set once per process, before the instance exists.
std::string const& CacheFolder()
{
    // The static's initializer runs once, on the first call, so HOME is changed once and later
    // calls return the same path. The 1 given to setenv replaces a HOME that is already set.
    static std::string const s_folder = [] {
        std::string const home = vorlex_test::NewScratchFolder("home");
        setenv("HOME", home.c_str(), 1);
        return home + "/.vorlex/Caches/Signature Sizes";
    }();
    return s_folder;
}

SIG::CSignatureSizeCache& Cache()
{
    // Called only for its effect: HOME has to point at the scratch folder before GetInstance runs
    // for the first time.
    CacheFolder();
    return SIG::CSignatureSizeCache::GetInstance();
}

RUV::CBitString Key(std::string const& seed)
{
    // 160 bits are 20 octets, exactly one SHA-1 digest, which Hash writes straight into the key's
    // buffer. The same seed gives the same key, so a test can predict the key of a provider's
    // data.
    RUV::CBitString key(160);
    RUV::CHashSHA1 sha1;
    sha1.Hash(seed.data(), seed.size(), key.GetData());
    return key;
}

std::string Name(RUV::CBitString const& key)
{
    return std::string(static_cast<char const*>(SIG::CSignatureSizeCache::GetEntryName(key)));
}

std::vector<std::string> Files()
{
    std::vector<std::string> names;
    // A folder that can't be opened, for instance because it doesn't exist yet, gives an empty
    // list rather than an error.
    if (DIR* dir = opendir(CacheFolder().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string const name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end()); // readdir's order is the file system's
    return names;
}

// An independent check of the entry name. A 20-octet key becomes 40 hexadecimal digits on the
// command line and 160 / 5 = 32 Base32 characters, so there is no padding to strip at this length.
std::string PythonBase32(RUV::CBitString const& key)
{
    std::string hex;
    char sz[3];
    for (unsigned long i = 0; i < key.GetByteCount(); ++i) {
        std::snprintf(sz, sizeof sz, "%02x", key.GetData()[i]);
        hex += sz;
    }
    int status = 0;
    std::string out = vorlex_test::RunCommand(vorlex_test::Python() +
                                                  " -c 'import base64,sys; print(base64.b32encode(bytes.fromhex("
                                                  "sys.argv[1])).rstrip(b\"=\").decode())' " +
                                                  hex,
                                              &status);
    EXPECT_EQ(status, 0) << out;
    // Python's print ends the line, and the line end must go before names are compared.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A provider with a fixed answer and fixed data. It ignores the configuration, so the tests can
// pass null ones.
class CProvider : public SIG::ISignatureSizeHashProvider {
public:
    explicit CProvider(bool bAnswer, std::string data = "provider data") : m_bAnswer(bAnswer), m_data(std::move(data)) {}

    bool CalculateHash(RUV::CHashFunction& hash,
                       RUV::CObjectPtr<SIG::CSignatureConfiguration> const&) const override
    {
        ++m_nCalls;
        // The data is fed even when the answer is false, so a declined call is recognised by the
        // return value alone.
        hash.ContinueHash(m_data.data(), m_data.size());
        return m_bAnswer;
    }
    bool CalculateHash(RUV::CHashFunction& hash,
                       RUV::CObjectPtr<SIG::CTimestampConfiguration> const&) const override
    {
        ++m_nCalls;
        // The prefix gives time stamps a different key from signatures with the same data.
        hash.ContinueHash("ts:", 3);
        hash.ContinueHash(m_data.data(), m_data.size());
        return m_bAnswer;
    }

    // Mutable because CalculateHash is const.
    mutable int m_nCalls = 0;

private:
    bool m_bAnswer;
    std::string m_data;
};

// The cache is the process's and keeps its entries in files: each test starts with none,
// whichever tests (or earlier runs of this one) wrote some.
class SignatureSizeCache : public testing::Test {
protected:
    void SetUp() override
    {
        Cache();
        // Files returns a finished list, so removing entries doesn't disturb an open directory
        // scan.
        for (std::string const& name : Files())
            std::remove((CacheFolder() + "/" + name).c_str());
    }
};

} // namespace

TEST_F(SignatureSizeCache, EntryFileAndName)
{
    RUV::CBitString const key = Key("entry");
    EXPECT_EQ(Cache().Get(key), 0u);
    // 4660 is 0x1234, so the stored text is "1234"; a reader taking it as decimal would return
    // 1234 and fail the next check.
    ASSERT_TRUE(Cache().Add(key, 4660));
    EXPECT_EQ(Cache().Get(key), 4660u);

    std::string const name = Name(key);
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name, PythonBase32(key) + ".bin");
    // The digest of the data, then "1234" and a zero octet.
    std::string const file = vorlex_test::ReadFile(CacheFolder() + "/" + name);
    // 20 digest octets, four digits and the zero octet.
    ASSERT_EQ(file.size(), 25u);
    // The explicit length keeps the final zero octet, which is part of the hashed data.
    std::string const data("1234\0", 5);
    unsigned char digest[20];
    RUV::CHashSHA1 sha1;
    sha1.Hash(data.data(), data.size(), digest);
    EXPECT_EQ(file.substr(0, 20), std::string(reinterpret_cast<char const*>(digest), 20));
    EXPECT_EQ(file.substr(20), data);

    // Replaced by the next size.
    ASSERT_TRUE(Cache().Add(key, 0x1ABCDEF));
    EXPECT_EQ(Cache().Get(key), 0x1ABCDEFu);
    EXPECT_EQ(Cache().Get(Key("never added")), 0u);

    RUV::CBitString const zeros(160);
    // 160 zero bits make 32 groups of five, each written as 'A'.
    EXPECT_EQ(Name(zeros), std::string(32, 'A') + ".bin");
    EXPECT_EQ(Name(zeros), PythonBase32(zeros) + ".bin");
}

TEST_F(SignatureSizeCache, DamagedEntriesReadAsUnknown)
{
    RUV::CBitString const key = Key("damaged");
    // 12345 is 0x3039, again four digits and 25 octets.
    ASSERT_TRUE(Cache().Add(key, 12345));
    std::string const path = CacheFolder() + "/" + Name(key);
    std::string const good = vorlex_test::ReadFile(path);
    ASSERT_EQ(good.size(), 25u);
    // The first and last octets of the digest, the first digit and the final zero octet.
    for (size_t i : {size_t(0), size_t(19), size_t(20), size_t(24)}) {
        SCOPED_TRACE(i);
        std::string bad = good;
        // At offset 20 this turns '3' into '2', still a valid number, so only the digest can
        // reveal the change.
        bad[i] ^= 0x01;
        vorlex_test::WriteFile(path, bad);
        EXPECT_EQ(Cache().Get(key), 0u);
    }
    // Cut short, and a valid digest over data that is no number.
    vorlex_test::WriteFile(path, good.substr(0, 10));
    EXPECT_EQ(Cache().Get(key), 0u);
    // The digest written with this text is correct, so the refusal has to come from reading the
    // number.
    std::string const junk("zz\0", 3);
    unsigned char digest[20];
    RUV::CHashSHA1 sha1;
    sha1.Hash(junk.data(), junk.size(), digest);
    vorlex_test::WriteFile(path, std::string(reinterpret_cast<char const*>(digest), 20) + junk);
    EXPECT_EQ(Cache().Get(key), 0u);
    // Restoring the octets shows that the failed reads left nothing behind that blocks a good
    // entry.
    vorlex_test::WriteFile(path, good);
    EXPECT_EQ(Cache().Get(key), 12345u);
}

TEST_F(SignatureSizeCache, Providers)
{
    CProvider declining(false);
    std::vector<std::string> const before = Files();
    // Both are null; their types only select the overload.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig;
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pTimestamp;
    EXPECT_FALSE(Cache().Add(declining, pConfig, 100));
    EXPECT_FALSE(Cache().Add(declining, pTimestamp, 100));
    EXPECT_EQ(Cache().Get(declining, pConfig), 0u);
    EXPECT_EQ(Cache().Get(declining, pTimestamp), 0u);
    // Two Add and two Get calls, each asking the provider once.
    EXPECT_EQ(declining.m_nCalls, 4);
    EXPECT_EQ(Files(), before);

    // The key is the SHA-1 of what the provider feeds.
    CProvider answering(true);
    ASSERT_TRUE(Cache().Add(answering, pConfig, 9000));
    ASSERT_TRUE(Cache().Add(answering, pTimestamp, 7000));
    EXPECT_EQ(Cache().Get(answering, pConfig), 9000u);
    EXPECT_EQ(Cache().Get(answering, pTimestamp), 7000u);
    EXPECT_EQ(Cache().Get(Key("provider data")), 9000u);
    // Feeding "ts:" and the data separately gives the same SHA-1 as hashing the joined string.
    EXPECT_EQ(Cache().Get(Key("ts:provider data")), 7000u);
    CProvider other(true, "another configuration");
    // The configuration is the same, but other data gives another key, so nothing is found.
    EXPECT_EQ(Cache().Get(other, pConfig), 0u);
}
