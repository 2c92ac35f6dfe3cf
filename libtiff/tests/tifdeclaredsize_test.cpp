// Pages whose headers declare a strip or tile of gigabytes over a few hundred bytes of
// data: reading them costs what the data fills, not what the header claims, and ends
// quickly. tiffcp refuses every one of them (its own memory limit, or a short strip).
#include "tif_testutil.h"

#include "vorlex_test_env.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace tiftest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr uint64_t kMemoryBoundKB = 100 * 1024;
// Enough samples to show a stream that keeps delivering rows does so without holding them.
constexpr uint64_t kReadLimit = uint64_t{64} << 20;

std::string const& HostileDir()
{
    static std::string const dir = ScriptFixtureDir("tif_declaredsize.py", {"tiffcp", "flock"});
    return dir;
}

#define TIF_REQUIRE_HOSTILE()                                                                                          \
    if (HostileDir().empty())                                                                                          \
    GTEST_SKIP() << "tiffcp (libtiff-tools) is needed"

// The address space the process has mapped now, in bytes.
uint64_t MappedBytes()
{
    unsigned long long nPages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%llu", &nPages) != 1)
            nPages = 0;
        std::fclose(f);
    }
    return static_cast<uint64_t>(nPages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Reads the first page's samples (at most kReadLimit bytes) in a child process whose
// address space may grow by 100 MB at most (outside the sanitizer build, whose shadow
// memory needs reservations of its own); its peak resident growth is checked either way.
// Exit status 0: no samples stream; 1: a stream whose bytes went to *pBytes; 3: the
// memory grew past the bound; anything else: the child failed.
int ReadInChild(TBytes const& data, uint64_t* pBytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!kSanitized) {
            uint64_t const nLimit = MappedBytes() + (kMemoryBoundKB << 10);
            rlimit const limit{nLimit, nLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        int nStatus = 0;
        uint64_t nBytes = 0;
        {
            SDoc doc(data);
            TIFF::CPage* pPage = doc.pDoc->GetPage(1);
            TIFF::TStreamPtr pSamples = pPage ? pPage->GetSamples() : nullptr;
            if (pSamples && pSamples->IsValid()) {
                nStatus = 1;
                uint64_t const n = std::max<uint64_t>(pSamples->GetPreferredBufferSize(), 1);
                TBytes block(static_cast<size_t>(n));
                while (nBytes < kReadLimit) {
                    uint64_t const got = pSamples->Read(block.data(), n);
                    if (got == 0)
                        break;
                    nBytes += got;
                }
            }
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        if (static_cast<uint64_t>(after.ru_maxrss - before.ru_maxrss) >= kMemoryBoundKB)
            nStatus = 3;
        if (write(fds[1], &nBytes, sizeof(nBytes)) != static_cast<ssize_t>(sizeof(nBytes)))
            _exit(4);
        _exit(nStatus);
    }
    close(fds[1]);
    if (pid < 0 || read(fds[0], pBytes, sizeof(*pBytes)) != static_cast<ssize_t>(sizeof(*pBytes)))
        *pBytes = ~uint64_t{0};
    close(fds[0]);
    int nStatus = -1;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid)
        return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 100 + WTERMSIG(nStatus);
}

struct SHostile {
    char const* name;
    // Exit status of ReadInChild expected, and the most sample bytes the data can fill
    // (0: no limit beyond kReadLimit, for rows the stream delivers cleared).
    int outcome;
    uint64_t maxBytes;
};

// A row of the strip pages is 65535 RGBA pixels, 262140 bytes: a piece ending inside a row
// still delivers that row.
constexpr uint64_t kStripRow = 65535 * 4;

SHostile const kHostile[] = {
    {"strip-none", 1, 256},               // the strip's byte count
    {"strip-packbits", 1, kStripRow},     // 64 runs of 128 bytes and 4 literals
    {"strip-lzw", 1, kStripRow},          // 20301 zero bytes
    {"strip-deflate", 1, 2 * kStripRow},  // 256 KiB of zeros
    {"tile-wide", 1, 0},                  // a 1 GiB band of two tiles of 256 bytes each
    {"tile-huge", 0, 0},                  // a band past the library's 1 GiB: refused
};

TEST(DeclaredSize, HugeStripsAndTilesCostOnlyWhatTheirDataFills)
{
    TIF_REQUIRE_HOSTILE();
    for (SHostile const& c : kHostile) {
        SCOPED_TRACE(c.name);
        TBytes const data = ReadBytes(HostileDir() + "/" + c.name + ".tif");
        ASSERT_FALSE(data.empty());
        EXPECT_LT(data.size(), 1000u);
        auto const start = std::chrono::steady_clock::now();
        uint64_t nBytes = 0;
        EXPECT_EQ(ReadInChild(data, &nBytes), c.outcome);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        if (c.outcome == 1 && c.maxBytes > 0) {
            EXPECT_GT(nBytes, 0u);
            EXPECT_LE(nBytes, c.maxBytes);
        }
    }
}

// The tiled page's rows past its tiles' data read as zeros, as they did when the band
// was held whole; the rows the data reaches carry its bytes.
TEST(DeclaredSize, ShortTilesDeliverTheirBytesThenClearedRows)
{
    TIF_REQUIRE_HOSTILE();
    SDoc doc(HostileDir() + "/tile-wide.tif");
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_TRUE(pPage);
    TIFF::TStreamPtr pSamples = pPage->GetSamples();
    ASSERT_TRUE(pSamples && pSamples->IsValid());
    TBytes rows(4096 * 4 * 3);
    ASSERT_EQ(pSamples->Read(rows.data(), rows.size()), rows.size());
    TBytes expected(rows.size(), 0);
    for (size_t i = 0; i < 256; ++i) {
        expected[i] = static_cast<unsigned char>(i);
        expected[2048 * 4 + i] = static_cast<unsigned char>(i);
    }
    EXPECT_TRUE(rows == expected);
}

TEST(DeclaredSize, TiffcpRefusesTheSameFiles)
{
    TIF_REQUIRE_HOSTILE();
    for (SHostile const& c : kHostile) {
        SCOPED_TRACE(c.name);
        int nStatus = 0;
        std::string const out = Shell("tiffcp " + vorlex_test::ShellQuote(HostileDir() + "/" + c.name + ".tif") + " " +
                                          vorlex_test::ShellQuote(OutPath(std::string(c.name) + ".copy.tif")),
                                      &nStatus);
        EXPECT_NE(nStatus, 0) << out;
    }
}

} // namespace
