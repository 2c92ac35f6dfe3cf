// The output size limiter: the bound counted from the target's position, writes that end
// exactly at the bound, the error and its message, seeks that make the count ask the
// target again, and writes while an error unwinds.
#include <rudadu/pdfacopy/pdffilesizelimiter.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using TStream = RUV::IBasicStream<unsigned char>;

std::vector<unsigned char> Bytes(std::size_t n)
{
    return std::vector<unsigned char>(n, 'x');
}

// Writes n bytes; the error thrown at the bound is caught and handed back (owned).
std::unique_ptr<RUV::CError> Write(TStream* pStream, std::size_t n, std::uint64_t* pWritten = nullptr)
{
    std::vector<unsigned char> const bytes = Bytes(n);
    try {
        std::uint64_t const nWritten = pStream->Write(bytes.data(), n);
        if (pWritten)
            *pWritten = nWritten;
    } catch (RUV::CError* pError) {
        return std::unique_ptr<RUV::CError>(pError);
    }
    return nullptr;
}

std::string Message(RUV::CError& error)
{
    unsigned short sz[256] = {0};
    error.FormatMessage(sz, 256);
    return vorlex_test::Utf8(sz);
}

struct SLimited {
    explicit SLimited(std::int64_t nLimit, std::size_t nBefore = 0)
    {
        if (nBefore != 0) {
            std::vector<unsigned char> const before = Bytes(nBefore);
            pTarget->Write(before.data(), nBefore);
        }
        pLimiter = new CFileSizeLimiter(pTarget.get(), nLimit);
    }
    RUV::CObjectPtr<TStream> pTarget{new RUV::CMemoryStream()};
    RUV::CObjectPtr<TStream> pLimiter;
};

} // namespace

TEST(FileSizeLimiter, WritesUpToTheBoundThenThrows)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    SLimited s(1000);
    std::uint64_t nWritten = 0;
    EXPECT_EQ(Write(s.pLimiter.get(), 600, &nWritten), nullptr);
    EXPECT_EQ(nWritten, 600u);
    // Ends exactly at the bound: allowed.
    EXPECT_EQ(Write(s.pLimiter.get(), 400, &nWritten), nullptr);
    EXPECT_EQ(nWritten, 400u);
    std::unique_ptr<RUV::CError> const pError = Write(s.pLimiter.get(), 1);
    ASSERT_NE(pError, nullptr);
    EXPECT_EQ(pError->GetCode(), 0x80410625u);
    EXPECT_EQ(Message(*pError), "The conversion has been stopped because file size would exceed limit.");
    EXPECT_EQ(s.pTarget->GetLength(), 1000);
    EXPECT_EQ(log.Count("Abort conversion, because file size would exceed limit."), 1);
}

TEST(FileSizeLimiter, OversizedSingleWriteWritesNothing)
{
    SLimited s(1000);
    EXPECT_NE(Write(s.pLimiter.get(), 1001), nullptr);
    EXPECT_EQ(s.pTarget->GetLength(), 0);
    // The refused write did not count: the bound is still whole.
    EXPECT_EQ(Write(s.pLimiter.get(), 1000), nullptr);
    EXPECT_EQ(s.pTarget->GetLength(), 1000);
}

TEST(FileSizeLimiter, CountsFromTheTargetsPosition)
{
    SLimited s(1000, 500);
    EXPECT_EQ(Write(s.pLimiter.get(), 500), nullptr);
    EXPECT_NE(Write(s.pLimiter.get(), 1), nullptr);
    EXPECT_EQ(s.pTarget->GetLength(), 1000);

    SLimited t(1000, 1200);
    // A target already beyond the bound takes nothing more.
    EXPECT_NE(Write(t.pLimiter.get(), 1), nullptr);
}

TEST(FileSizeLimiter, SeekBackCountsFromTheTarget)
{
    SLimited s(1000);
    EXPECT_EQ(Write(s.pLimiter.get(), 900), nullptr);
    // To 0: the count is asked of the target again at the next write.
    EXPECT_TRUE(s.pLimiter->Seek(0));
    EXPECT_EQ(Write(s.pLimiter.get(), 1000), nullptr);
    EXPECT_NE(Write(s.pLimiter.get(), 1), nullptr);
    // A positive seek of a known position moves the count there.
    EXPECT_TRUE(s.pLimiter->Seek(100));
    EXPECT_EQ(Write(s.pLimiter.get(), 900), nullptr);
    EXPECT_NE(Write(s.pLimiter.get(), 1), nullptr);
    EXPECT_TRUE(s.pLimiter->Reset());
    EXPECT_EQ(s.pLimiter->Tell(), 0);
    EXPECT_EQ(Write(s.pLimiter.get(), 1000), nullptr);
    EXPECT_EQ(s.pTarget->GetLength(), 1000);
}

TEST(FileSizeLimiter, WritesDuringUnwindingReturnZero)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    SLimited s(10);
    std::uint64_t nDuringUnwind = 99;
    bool bSecondError = false;
    // Flushes the output from a destructor, as a writer's cleanup does while the error
    // leaves the run.
    struct SFlushOnUnwind {
        TStream* pStream;
        std::uint64_t* pResult;
        bool* pSecondError;
        ~SFlushOnUnwind()
        {
            unsigned char const bytes[20] = {0};
            try {
                *pResult = pStream->Write(bytes, 20);
            } catch (RUV::CError* pError) {
                delete pError;
                *pSecondError = true;
            }
        }
    };
    try {
        SFlushOnUnwind const flush{s.pLimiter.get(), &nDuringUnwind, &bSecondError};
        unsigned char const bytes[11] = {0};
        s.pLimiter->Write(bytes, 11);
        FAIL() << "the write beyond the bound did not throw";
    } catch (RUV::CError* pError) {
        EXPECT_EQ(pError->GetCode(), 0x80410625u);
        delete pError;
    }
    EXPECT_EQ(nDuringUnwind, 0u);
    EXPECT_FALSE(bSecondError);
    EXPECT_EQ(s.pTarget->GetLength(), 0);
    EXPECT_EQ(log.Count("Abort conversion, because file size would exceed limit."), 1);
}

TEST(FileSizeLimiter, PassesTheTargetsAnswers)
{
    SLimited s(1000);
    EXPECT_EQ(Write(s.pLimiter.get(), 10), nullptr);
    EXPECT_TRUE(s.pLimiter->IsValid());
    EXPECT_EQ(s.pLimiter->IsSeekable(), s.pTarget->IsSeekable());
    EXPECT_EQ(s.pLimiter->GetLength(), 10);
    EXPECT_EQ(s.pLimiter->Tell(), 10);
    EXPECT_EQ(s.pLimiter->GetPreferredBufferSize(), s.pTarget->GetPreferredBufferSize());
    EXPECT_FALSE(s.pLimiter->IsFile());
    EXPECT_EQ(s.pLimiter->GetFileName(), nullptr);
    EXPECT_TRUE(s.pLimiter->Seek(0));
    unsigned char buffer[16] = {0};
    EXPECT_EQ(s.pLimiter->Read(buffer, 16), 10u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(s.pLimiter->Skip(0));

    // Without a target: neutral answers and writes of nothing within the bound.
    RUV::CObjectPtr<TStream> const pBare(new CFileSizeLimiter(nullptr, 5));
    EXPECT_FALSE(pBare->IsValid());
    EXPECT_EQ(pBare->GetLength(), 0);
    EXPECT_EQ(pBare->Tell(), 0);
    EXPECT_EQ(pBare->GetPreferredBufferSize(), 1u);
    EXPECT_FALSE(pBare->IsSeekable());
    EXPECT_EQ(pBare->Duplicate(), nullptr);
    EXPECT_FALSE(pBare->Reset());
    std::uint64_t nWritten = 7;
    EXPECT_EQ(Write(pBare.get(), 5, &nWritten), nullptr);
    EXPECT_EQ(nWritten, 0u);
}
