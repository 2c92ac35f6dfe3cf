// On-disk cache: entry files byte by byte, digest and age checks, the folder rule and
// keys that try to leave the folder.
#include <duzuru/system/ruvfilecache.h>

#include "ruvfile_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using filetest::CEnvGuard;
using filetest::CScratch;
using filetest::PathExists;
using filetest::ReadFile;
using filetest::WriteFile;

// Known SHA-1 digests (FIPS 180 examples).
std::string const kDigestAbc("\xa9\x99\x3e\x36\x47\x06\x81\x6a\xba\x3e\x25\x71\x78\x50\xc2\x6c\x9c\xd0\xd8\x9d", 20);
// A zero-length entry stores this digest and no data, so a plain entry file for it is exactly 20
// bytes long.
std::string const kDigestEmpty("\xda\x39\xa3\xee\x5e\x6b\x4b\x0d\x32\x55\xbf\xef\x95\x60\x18\x90\xaf\xd8\x07\x09", 20);

// The stamp of a time, written independently of the library.
std::string StampOf(time_t t)
{
    // gmtime_r gives UTC, so the result does not depend on the time zone of the machine. The text
    // is 14 digits and a "Z", 15 characters in all: time 0 gives "19700101000000Z".
    struct tm u {};
    gmtime_r(&t, &u);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%SZ", &u);
    return text;
}

// Reads from the current position until Read delivers 0 bytes, so the stream is used up
// afterwards. Check Tell() before calling this, not after.
std::string Contents(RUV::CMemoryStream* pStream)
{
    std::string text;
    unsigned char buffer[4096];
    uint64_t n;
    while ((n = pStream->Read(buffer, sizeof(buffer))) > 0)
        text.append(reinterpret_cast<char const*>(buffer), n);
    return text;
}

// Each test gets its own home folder.
class FileCacheTest : public ::testing::Test {
protected:
    // Runs before the test body, so HOME is already the scratch folder when a test constructs its
    // cache. A cache made earlier could point at the real home directory.
    void SetUp() override { setenv("HOME", m_home.Path().c_str(), 1); }

    std::string Folder(std::string const& name) const { return m_home.Path() + "/.vorlex/Caches/" + name; }

    // Being a member, the guard saves HOME before SetUp changes it. Members are destroyed in
    // reverse order, so the scratch folder goes first and the variables are put back last.
    CEnvGuard m_env;
    CScratch m_home;
};

TEST_F(FileCacheTest, TimeStampedEntryByteByByte)
{
    RUV::CFileCache<true> cache("CRLs");
    EXPECT_STREQ(cache.GetFolder().GetPath(), Folder("CRLs").c_str());
    EXPECT_FALSE(PathExists(Folder("CRLs"))) << "the constructor touches nothing";

    // Stamps have whole seconds and the clock may tick during Add, so the stamp of the time before
    // or of the time after is accepted.
    time_t const before = std::time(nullptr);
    ASSERT_TRUE(cache.Add("host.der", "abc", 3));
    time_t const after = std::time(nullptr);

    std::string const file = ReadFile(Folder("CRLs") + "/host.der");
    // The header is a 15 byte stamp and a 20 byte digest; the 3 data bytes begin at offset 35.
    ASSERT_EQ(file.size(), 35u + 3u);
    std::string const stamp = file.substr(0, 15);
    EXPECT_TRUE(stamp == StampOf(before) || stamp == StampOf(after)) << stamp;
    // The digest is that of "abc" alone, so it does not cover the stamp. MaximumAge relies on this
    // when it changes stamps and keeps the digest.
    EXPECT_EQ(file.substr(15, 20), kDigestAbc);
    EXPECT_EQ(file.substr(35), "abc");

    RUV::CTimeDiff const maxAge(86400);
    RUV::CObjectPtr<RUV::CMemoryStream> pData = cache.Get("host.der", &maxAge);
    ASSERT_TRUE(pData);
    // The stream is handed over at its start, so a caller can read at once without seeking.
    EXPECT_EQ(pData->Tell(), 0);
    EXPECT_EQ(Contents(pData), "abc");
}

TEST_F(FileCacheTest, PlainEntryByteByByteAndReplace)
{
    RUV::CFileCache<false> cache("Signature Sizes");
    ASSERT_TRUE(cache.Add("k.bin", "", 0));
    EXPECT_EQ(ReadFile(Folder("Signature Sizes") + "/k.bin"), kDigestEmpty);
    RUV::CObjectPtr<RUV::CMemoryStream> pEmpty = cache.Get("k.bin", nullptr);
    // An entry without data is still a hit: Get gives a stream of length 0, where a miss gives
    // none.
    ASSERT_TRUE(pEmpty);
    EXPECT_EQ(pEmpty->GetLength(), 0);

    ASSERT_TRUE(cache.Add("k.bin", "abc", 3));
    EXPECT_EQ(ReadFile(Folder("Signature Sizes") + "/k.bin"), kDigestAbc + "abc");
    // The plain form ignores the age: its entries have no stamp.
    RUV::CTimeDiff const zero(0);
    RUV::CObjectPtr<RUV::CMemoryStream> pData = cache.Get("k.bin", &zero);
    ASSERT_TRUE(pData);
    EXPECT_EQ(Contents(pData), "abc");

    // Larger than one memory block and one copy chunk.
    std::string big(70000, '\0');
    // i * 7 repeats every 256 bytes, and i / 256 shifts each such block by one: byte 0 is 0, byte
    // 256 is 1. Neighbouring blocks that were swapped or written twice would therefore show in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 256);
    ASSERT_TRUE(cache.Add("big.bin", big.data(), big.size()));
    EXPECT_EQ(ReadFile(Folder("Signature Sizes") + "/big.bin").size(), big.size() + 20);
    pData = cache.Get("big.bin", nullptr);
    ASSERT_TRUE(pData);
    EXPECT_EQ(Contents(pData), big);
}

TEST_F(FileCacheTest, DamagedAndShortEntriesAreMissing)
{
    RUV::CFileCache<true> stamped("OCSP Responses");
    RUV::CFileCache<false> plain("Plain");
    ASSERT_TRUE(stamped.Add("e.der", "abcdef", 6));
    ASSERT_TRUE(plain.Add("e.bin", "abcdef", 6));
    std::string const stampedPath = Folder("OCSP Responses") + "/e.der";
    std::string const plainPath = Folder("Plain") + "/e.bin";

    std::string file = ReadFile(stampedPath);
    // Offset 37 is the third data byte (35 + 2), so "abcdef" becomes "abbdef" under the old
    // digest. Get receives no maximum age, so only the digest can reject the entry.
    file[37] ^= 0x01; // one data byte
    WriteFile(stampedPath, file);
    EXPECT_FALSE(stamped.Get("e.der", nullptr));
    file = ReadFile(plainPath);
    // Offset 5 lies in the digest, which fills bytes 0 to 19 of a plain entry; here the data is
    // intact and the digest is wrong.
    file[5] ^= 0x80; // one digest byte
    WriteFile(plainPath, file);
    EXPECT_FALSE(plain.Get("e.bin", nullptr));
    EXPECT_TRUE(PathExists(stampedPath)) << "a damaged entry stays until replaced";

    // A crash after the header: the digest of "abcdef" over no data.
    ASSERT_TRUE(stamped.Add("e.der", "abcdef", 6));
    WriteFile(stampedPath, ReadFile(stampedPath).substr(0, 35));
    EXPECT_FALSE(stamped.Get("e.der", nullptr));

    // 30 bytes hold a full stamp but only 15 of the 20 digest bytes.
    WriteFile(stampedPath, std::string(30, '0'));
    EXPECT_FALSE(stamped.Get("e.der", nullptr));
    // One byte short of a digest, the longest plain file that cannot be an entry.
    WriteFile(plainPath, std::string(19, 'x'));
    EXPECT_FALSE(plain.Get("e.bin", nullptr));

    EXPECT_FALSE(stamped.Get("absent.der", nullptr));
    EXPECT_EQ(filetest::LastCode(), 2u) << "a miss leaves the failed open's error";
}

TEST_F(FileCacheTest, MaximumAge)
{
    RUV::CFileCache<true> cache("Time Stamps");
    ASSERT_TRUE(PathExists(m_home.Path()));
    std::string const path = Folder("Time Stamps") + "/t.der";
    RUV::CTimeDiff const day(86400);
    auto write = [&](std::string const& stamp) {
        // The digest matches the data whatever the stamp is, so the stamp alone decides what Get
        // does with the file.
        filetest::WriteFile(path, stamp + kDigestAbc + "abc");
    };
    // WriteFile creates no folders, so this Add has to come before the first call of write.
    ASSERT_TRUE(cache.Add("t.der", "abc", 3)); // makes the folder

    // Exactly as old as the maximum age passes; the clock must not tick in between.
    bool bChecked = false;
    for (int nTry = 0; nTry < 20 && !bChecked; ++nTry) {
        time_t const now = std::time(nullptr);
        write(StampOf(now - 86400));
        bool const bFound = static_cast<bool>(cache.Get("t.der", &day));
        // A try counts only if the second is still the same after Get. Otherwise the entry may
        // have been 86401 seconds old when it was checked, and a miss would be right.
        if (std::time(nullptr) == now) {
            EXPECT_TRUE(bFound);
            bChecked = true;
        }
    }
    // Without this, 20 tries that each met a clock tick would pass with the limit never checked.
    EXPECT_TRUE(bChecked);

    struct Case {
        long nOffset;
        bool bFound;
    } const cases[] = {
        {-86401, false}, // one second too old
        {-10 * 86400, false},
        {86400, true},   // in the future by the maximum age (only shrinks as time goes on)
        {86500, false},  // further in the future
        {-3600, true},
    };
    // A tick between writing and reading does not change the outcome: -86401 only gets older, and
    // 86500 would need 100 seconds to come within the limit of 86400.
    for (Case const& c : cases) {
        write(StampOf(std::time(nullptr) + c.nOffset));
        EXPECT_EQ(static_cast<bool>(cache.Get("t.der", &day)), c.bFound) << c.nOffset;
        EXPECT_TRUE(cache.Get("t.der", nullptr)) << "without a maximum age any stamp is fine";
    }

    // Stamps that do not read as a date fail an age check, nothing else.
    for (std::string const stamp : {"2024AB01000000Z", "20241301000000Z", "20240100000000Z", "20240101250000Z",
                                    "              Z"}) {
        // Each of these stamps is 15 characters long, so the digest stays at offset 15 and the
        // entry is still found when no age is asked for.
        write(stamp);
        EXPECT_FALSE(cache.Get("t.der", &day)) << stamp;
        EXPECT_TRUE(cache.Get("t.der", nullptr)) << stamp;
    }
}

TEST_F(FileCacheTest, FolderWithoutHomeIsInTemporaryDirectory)
{
    // Must be made before PDFTMPDIR is changed, because CScratch reads that variable to place its
    // folder.
    CScratch tmp;
    setenv("PDFTMPDIR", tmp.Path().c_str(), 1);
    setenv("HOME", "", 1); // set but empty: no home directory

    RUV::CFileCache<true> cache("CRLs");
    // Below the temporary directory the folder is "vorlex", without the leading dot it has below
    // the home directory.
    std::string const folder = tmp.Path() + "/vorlex/Caches/CRLs";
    EXPECT_STREQ(cache.GetFolder().GetPath(), folder.c_str());
    ASSERT_TRUE(cache.Add("x.der", "abc", 3));
    EXPECT_EQ(ReadFile(folder + "/x.der").substr(15), kDigestAbc + "abc");

    // Neither home nor temporary directory: a cache that keeps nothing.
    setenv("PDFTMPDIR", "", 1);
    RUV::CFileCache<false> none("CRLs");
    EXPECT_FALSE(none.GetFolder());
    EXPECT_FALSE(none.Add("x.der", "abc", 3));
    EXPECT_FALSE(none.Get("x.der", nullptr));
    // Clearing a cache that has no folder succeeds, as there is nothing to delete, while Add and
    // Get fail.
    EXPECT_TRUE(none.Clear());
}

TEST_F(FileCacheTest, HostileKeysStayInsideTheFolder)
{
    RUV::CFileCache<false> cache("Keys");
    ASSERT_TRUE(cache.Add("inside.bin", "abc", 3));
    // A valid entry one level up, where "../outside.bin" would point.
    std::string const outside = m_home.Path() + "/.vorlex/Caches/outside.bin";
    // This file would pass the digest check, so a Get that followed "../outside.bin" would return
    // data and be noticed. The Add above made the folder it is written to.
    WriteFile(outside, kDigestAbc + "abc");

    for (char const* key : {"../outside.bin", "..", ".", "", "sub/x.bin", "/tmp/x.bin", "./inside.bin",
                            "inside.bin/"}) {
        EXPECT_FALSE(cache.Add(key, "abc", 3)) << key;
        EXPECT_FALSE(cache.Get(key, nullptr)) << key;
        EXPECT_FALSE(cache.GetEntryFile(key)) << key;
    }
    EXPECT_FALSE(cache.Add(nullptr, "abc", 3));
    EXPECT_FALSE(cache.Get(nullptr, nullptr));
    EXPECT_EQ(ReadFile(outside), kDigestAbc + "abc") << "not overwritten";
    // The key "sub/x.bin" must not leave a subfolder behind even though its Add failed.
    EXPECT_FALSE(PathExists(Folder("Keys") + "/sub"));

    // Names with dots that are still plain file names work.
    for (char const* key : {"..der", "...", ".hidden", "a..b", "http___example.com_x.der"}) {
        // A check that refused every key containing ".." would wrongly reject "..der" and "a..b".
        EXPECT_TRUE(cache.Add(key, "abc", 3)) << key;
        EXPECT_TRUE(cache.Get(key, nullptr)) << key;
        EXPECT_EQ(ReadFile(Folder("Keys") + "/" + key), kDigestAbc + "abc") << key;
    }
}

TEST_F(FileCacheTest, ClearDeletesFilesOnly)
{
    RUV::CFileCache<true> cache("Clear");
    EXPECT_TRUE(cache.Clear()) << "no folder yet";
    ASSERT_TRUE(cache.Add("a", "1", 1));
    ASSERT_TRUE(cache.Add("b", "2", 1));
    ASSERT_EQ(::mkdir((Folder("Clear") + "/dir").c_str(), 0755), 0);
    // Clear reports success although the subfolder stays.
    EXPECT_TRUE(cache.Clear());
    EXPECT_FALSE(PathExists(Folder("Clear") + "/a"));
    EXPECT_FALSE(PathExists(Folder("Clear") + "/b"));
    EXPECT_TRUE(PathExists(Folder("Clear") + "/dir"));
    EXPECT_FALSE(cache.Get("a", nullptr));
}

TEST_F(FileCacheTest, FailuresOfAdd)
{
    RUV::CFileCache<false> cache("Fail");
    // A null pointer fails even with size 0, whereas "" with size 0 is stored as an empty entry.
    EXPECT_FALSE(cache.Add("x", nullptr, 0)) << "no data to digest";
    EXPECT_FALSE(PathExists(Folder("Fail") + "/x"));
    // An entry name taken by a directory cannot be opened for writing.
    ASSERT_TRUE(cache.Add("y", "abc", 3));
    // mkdir makes only the last folder of a path, so it needs the cache folder that the Add above
    // created.
    ASSERT_EQ(::mkdir((Folder("Fail") + "/d").c_str(), 0755), 0);
    EXPECT_FALSE(cache.Add("d", "abc", 3));
    EXPECT_FALSE(cache.Get("d", nullptr));
    // A file where the folder should be.
    WriteFile(m_home.Path() + "/.vorlex/Caches/Blocked", "x");
    RUV::CFileCache<false> blocked("Blocked");
    EXPECT_FALSE(blocked.Add("x", "abc", 3));
    EXPECT_FALSE(blocked.Get("x", nullptr));
}

TEST_F(FileCacheTest, ReadersNeverSeeHalfWrittenEntries)
{
    RUV::CFileCache<true> cache("Threads");
    // The two values differ in letter and in length, so a mixture of them or a cut-off one equals
    // neither.
    std::string const a(20000, 'a');
    std::string const b(30000, 'b');
    // The entry exists before the threads start, so a reader that finds nothing has met a gap
    // during replacement, not an early start.
    ASSERT_TRUE(cache.Add("k", a.data(), a.size()));

    std::atomic<int> nBad{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 60; ++i) {
            std::string const& data = i % 2 ? a : b;
            if (!cache.Add("k", data.data(), data.size()))
                ++nBad;
        }
    });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 60; ++i) {
                // A half-written entry would fail its digest check and come back as a miss, so a
                // miss counts as bad just like wrong text.
                RUV::CObjectPtr<RUV::CMemoryStream> p = cache.Get("k", nullptr);
                if (!p) {
                    ++nBad;
                    continue;
                }
                std::string const text = Contents(p);
                if (text != a && text != b)
                    ++nBad;
            }
        });
    // The threads use local variables by reference and a std::thread must be joined before it is
    // destroyed; nBad is final only after this.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nBad.load(), 0);
}

} // namespace
